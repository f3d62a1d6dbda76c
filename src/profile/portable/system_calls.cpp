/*
 * Keeps a constant table of the C library's calls and, copied from it on first use, the changeable
 * one that Sys() hands out.
 */
#include "profile/portable/system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

namespace varnholt::profile {

const SystemCalls& RealSystemCalls() {
  // Entries are matched to the fields of SystemCalls by position, so both must keep one order.
  static const SystemCalls calls{
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      ::read,
      ::write,
      ::fsync,
      ::close,
      ::rename,
      ::unlink,
      ::flock,
      [](int fd, struct stat* status) { return ::fstat(fd, status); },
      [](const char* path, struct stat* status) { return ::lstat(path, status); },
      ::readlink,
      ::fchmod,
      ::fchown,
  };
  return calls;
}

SystemCalls& Sys() {
  static SystemCalls calls = RealSystemCalls();
  return calls;
}

}  // namespace varnholt::profile
