/* SPDX-License-Identifier: MIT */
// An open file of the engine, closed when it goes out of scope.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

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
    Os::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace varnholt::profile
