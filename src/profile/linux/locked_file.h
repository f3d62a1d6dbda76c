/* SPDX-License-Identifier: MIT */
// The file that a write edits, held open and locked by one owner from its
// open to the end of the write, with the folder whose entry names it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "profile/linux/file_descriptor.h"

namespace varnholt::profile {

// When a write gives up waiting: a time of the monotonic clock, in
// nanoseconds. One deadline covers the lock and every retry of one write.
struct Deadline {
  // kLockWait from now; false with errno set when the clock fails.
  bool Start();
  int64_t at = 0;
};

// How long one write waits for other writers at most.
constexpr int64_t kLockWait = 10'000'000'000;

// Takes the writers' lock on `file`, polling until `deadline`, then fails
// with EWOULDBLOCK. A signal does not end the wait: the deadline does.
bool LockExclusive(const FileDescriptor& file, const Deadline& deadline);

// Whether the folder entry that statx gave as `entry` names the file that
// fstat gave as `file`: the same device and inode.
bool Same(const struct statx& entry, const struct stat& file);

// Removes `name` from `folder` while it still names `file` (as fstat gave
// it): whatever someone else has put at the name since stays. errno stays
// as it was.
void UnlinkIfSame(const FileDescriptor& folder, const std::string& name, const struct stat& file);

class LockedFile {
 public:
  // Opens `path` as open(path, O_RDWR | O_CREAT) would, links followed by
  // the kernel and its protections applied, and locks it; then finds the
  // folder whose entry names the file. Fails with errno set: as that open
  // would fail, EISDIR or EOPNOTSUPP when it is not a regular file, and
  // EWOULDBLOCK when the deadline passes first.
  bool Open(const std::string& path, const Deadline& deadline);

  const FileDescriptor& file() const { return file_; }
  // As it was once locked.
  const struct stat& status() const { return status_; }
  // The folder that holds the file, open with O_PATH, and the file's name
  // in it.
  const FileDescriptor& folder() const { return folder_; }
  const std::string& name() const { return name_; }
  // The name is a mount point, such as a bind-mounted file: no rename can
  // replace it.
  bool mount_point() const { return mount_point_; }

  // The rename has put `replacement`, locked already, in the file's place:
  // it is the file from now on, and the old one's lock is let go.
  void TakeOver(FileDescriptor replacement);

  // Removes the file when this write created it and its name still holds
  // it, while the lock is still held, so that no other writer can have
  // stored into it in the meantime.
  void DiscardIfCreated();

 private:
  enum class Found { kHere, kMoved, kFailed };
  Found FindEntry(const std::string& path);

  FileDescriptor file_;
  struct stat status_ {};
  FileDescriptor folder_;
  std::string name_;
  bool mount_point_ = false;
  bool created_ = false;
};

}  // namespace varnholt::profile
