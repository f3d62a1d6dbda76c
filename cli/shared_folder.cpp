// SPDX-License-Identifier: MIT
#include "shared_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnholt::cli {

#ifdef _WIN32
// Judges from owner ids and mode bits whether another user could have put a file in place:
// MadeByOthers compares the file's owner with the effective user, then has OtherWriters look at
// the folder; on Windows the answer is nothing for every path.
std::optional<std::string> MadeByOthers(const std::string&) {
  return std::nullopt;
}
#else
namespace {

// Who besides `user` may write the folder of `status`, or nothing.
std::optional<std::string> OtherWriters(const struct stat& status, uid_t user) {
  const bool sticky = (status.st_mode & S_ISVTX) != 0;
  // The widest permission is tested first: mode 1777 gives "all users (sticky)", whatever the
  // group and owner.
  if ((status.st_mode & S_IWOTH) != 0) return sticky ? "all users (sticky)" : "all users";
  if ((status.st_mode & S_IWGRP) != 0) {
    return "its group " + std::to_string(status.st_gid) + (sticky ? " (sticky)" : "");
  }
  if (status.st_uid != user && status.st_uid != 0) {
    return "its owner, user " + std::to_string(status.st_uid);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> MadeByOthers(const std::string& path) {
  const uid_t user = geteuid();
  const std::size_t slash = path.rfind('/');
  // "d/a" gives "d" and "a" gives "."; "/a" keeps its slash, since cutting at 0 would leave an
  // empty name.
  const std::string folder =
      slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  struct stat file {};
  struct stat parent {};
  if (stat(path.c_str(), &file) != 0 || file.st_uid == user || stat(folder.c_str(), &parent) != 0) {
    return std::nullopt;
  }
  const std::optional<std::string> writers = OtherWriters(parent, user);
  if (!writers) return std::nullopt;
  return "the file is user " + std::to_string(file.st_uid) + "'s, not yours, in a folder that " +
         *writers +
         " may write: whoever made it there chose what it says, EXEPATH and COMMANDLINE "
         "included, and reads take it as it is";
}
#endif

}  // namespace varnholt::cli
