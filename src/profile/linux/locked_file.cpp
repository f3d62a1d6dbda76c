#include "profile/linux/locked_file.h"

#include <sys/file.h>

#include <utility>

namespace varnholt::profile {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool LockExclusive(const FileDescriptor& file) {
  return RetryOnInterrupt([&] { return Sys().flock(file.get(), LOCK_EX); }) == 0;
}

// Another writer may rename a new file over the path while we wait for the
// lock, so the lock only counts when the path still names the locked file.
// Under load that race can be lost many times in a row; giving up would make
// a correct write fail, so keep trying.
bool LockedFile::Open(const std::string& path) {
  path_ = path;
  for (;;) {
    created_ = false;
    file_ = FileDescriptor::Open(path.c_str(), O_RDWR);
    if (!file_.valid() && errno == ENOENT) {
      file_ = FileDescriptor::Open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
      created_ = file_.valid();
      // Something was made at the path since the first open. A dangling
      // symlink would answer both opens so for ever: the path was resolved
      // before, and a link that has appeared since is not followed.
      if (!file_.valid() && errno == EEXIST) {
        struct stat now {};
        if (Sys().lstat(path.c_str(), &now) == 0 && S_ISLNK(now.st_mode)) return Fail(ELOOP);
        continue;
      }
    }
    // A file we created but could not lock stays: without the lock, another
    // writer may be storing into it. Empty, it reads as a missing file does.
    if (!file_.valid() || !LockExclusive(file_)) return false;
    if (Sys().fstat(file_.get(), &status_) != 0) {
      DiscardIfCreated();
      return false;
    }
    if (!S_ISREG(status_.st_mode)) return Fail(NotRegularError(status_.st_mode));
    // Between our create and our lock another writer may have locked the
    // new file first and stored into it: then it is no longer ours to remove.
    created_ = created_ && status_.st_size == 0;
    struct stat now {};
    if (Sys().lstat(path.c_str(), &now) != 0) {
      if (errno == ENOENT) continue;  // a failed creator took it away again
      DiscardIfCreated();
      return false;
    }
    if (SameFile(now, status_)) return true;
    if (!S_ISREG(now.st_mode)) return Fail(NotRegularError(now.st_mode));
  }
}

void LockedFile::Replace(FileDescriptor replacement) {
  file_ = std::move(replacement);
  created_ = false;
}

void LockedFile::DiscardIfCreated() {
  if (!created_) return;
  const KeepErrno keep;
  Sys().unlink(path_.c_str());
}

}  // namespace varnholt::profile
