/* SPDX-License-Identifier: MIT */
// An open file of the engine, closed when it goes out of scope.
#pragma once

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "profile/linux/system_calls.h"

namespace varnholt::profile {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }

  // Opens without blocking, so that a FIFO or a device answers at once
  // instead of waiting for a peer, and never as a controlling terminal; the
  // caller checks what it got before reading. Open gives ENXIO for a
  // socket, and for some devices: that becomes EOPNOTSUPP, the engine's
  // answer to every file that is not a regular file or a folder.
  static FileDescriptor Open(const char* path, int flags, mode_t mode = 0) {
    return OpenAt(AT_FDCWD, path, flags, mode);
  }
  // The same, with a relative `path` taken from the open `folder`.
  static FileDescriptor OpenAt(int folder, const char* path, int flags, mode_t mode = 0) {
    FileDescriptor file(Os::openat(folder, path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode));
    if (!file.valid() && errno == ENXIO) errno = EOPNOTSUPP;
    return file;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Nothing is closed whose data still counts before a successful fsync, so
  // the result of close tells nothing more. errno stays as it was.
  void Close() {
    if (fd_ < 0) return;
    const KeepErrno keep;
    Sys().close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Whether the open `file`, of `status`, is one the engine reads and
// writes: a regular file of a file system that stores its bytes. False
// with errno set otherwise: EISDIR for a folder; EOPNOTSUPP for a FIFO, a
// device, a socket, and a file of the kernel's own file systems (/proc,
// /sys and the like) that says it is empty: its bytes are made up as they
// are read, and may never end (/proc/self/pagemap gives 8 bytes for every
// page of the address space), as with /dev/zero. Their files that give a
// size hold no more than it, and a process file is seldom empty, so a read
// seldom pays for the file system's name.
inline bool IsStoredFile(const FileDescriptor& file, const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return Fail(S_ISDIR(status.st_mode) ? EISDIR : EOPNOTSUPP);
  if (status.st_size != 0) return true;
  struct statfs system {};
  if (Os::fstatfs(file.get(), &system) != 0) return false;
  switch (system.f_type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
      return Fail(EOPNOTSUPP);
    default:
      return true;
  }
}

}  // namespace varnholt::profile
