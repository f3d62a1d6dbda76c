// The file that a write edits, held open and locked by one owner from its
// open to the end of the write.
#pragma once

#include <sys/stat.h>

#include <string>

#include "profile/linux/file_descriptor.h"

namespace varnholt::profile {

// Takes the writers' lock on `file`, waiting for it.
bool LockExclusive(const FileDescriptor& file);

class LockedFile {
 public:
  // Opens the regular file at `path` for reading and writing, creating it
  // when it is missing, and locks it. Fails with errno set; EISDIR or
  // EOPNOTSUPP when `path` is not a regular file, ELOOP when it is a
  // symlink that points nowhere.
  bool Open(const std::string& path);

  const std::string& path() const { return path_; }
  const FileDescriptor& file() const { return file_; }
  // As it was once locked.
  const struct stat& status() const { return status_; }

  // The rename has put `replacement`, locked already, in the file's place:
  // it is the file from now on, and the old one's lock is let go.
  void Replace(FileDescriptor replacement);

  // Removes the file when this write created it and nothing has replaced
  // it, while the lock is still held, so that no other writer can have
  // stored into it in the meantime.
  void DiscardIfCreated();

 private:
  std::string path_;
  FileDescriptor file_;
  struct stat status_ {};
  bool created_ = false;
};

}  // namespace varnholt::profile
