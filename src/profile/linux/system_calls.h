/* SPDX-License-Identifier: MIT */
// Every system call of the engine goes through this table, so that a test
// can make any one of them fail and watch what the engine does then.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <cerrno>
#include <ctime>
#include <type_traits>

namespace varnholt::profile {

// How the engine meets EINTR from a call: kRetried calls are made again
// until they give another answer; kOnce calls are not, since a close has
// closed its descriptor either way, and the lock wait and its sleep keep
// their own deadline.
enum class OnInterrupt { kRetried, kOnce };

// The calls, each with its type, named once: the table, its names, the
// retrying accessor and the failing stand-ins of the tests are all made
// from this list. Each call fails by returning -1 with errno set.
#define VARNHOLT_SYSTEM_CALLS(X)                                                                   \
  X(openat, kRetried, int(int folder, const char* path, int flags, mode_t mode))                   \
  X(read, kRetried, ssize_t(int fd, void* buffer, size_t size))                                    \
  X(pwrite, kRetried, ssize_t(int fd, const void* data, size_t size, off_t at))                    \
  X(fsync, kRetried, int(int fd))                                                                  \
  X(close, kOnce, int(int fd))                                                                     \
  X(flock, kOnce, int(int fd, int operation))                                                      \
  X(clock_gettime, kRetried, int(clockid_t clock, struct timespec * now))                          \
  X(nanosleep, kOnce, int(const struct timespec* wait, struct timespec* left))                     \
  X(fstat, kRetried, int(int fd, struct stat* status))                                             \
  X(fstatfs, kRetried, int(int fd, struct statfs* status))                                         \
  X(statx, kRetried,                                                                               \
    int(int folder, const char* path, int flags, unsigned int mask, struct statx* status))         \
  X(readlinkat, kRetried, ssize_t(int folder, const char* path, char* buffer, size_t size))        \
  X(getrandom, kRetried, ssize_t(void* buffer, size_t size, unsigned int flags))                   \
  X(linkat, kRetried,                                                                              \
    int(int from_folder, const char* from, int to_folder, const char* to, int flags))              \
  X(renameat, kRetried, int(int from_folder, const char* from, int to_folder, const char* to))     \
  X(unlinkat, kRetried, int(int folder, const char* path, int flags))                              \
  X(ioctl, kRetried, int(int fd, unsigned long request, int* flags))                               \
  X(fchmod, kRetried, int(int fd, mode_t mode))                                                    \
  X(fchown, kRetried, int(int fd, uid_t owner, gid_t group))                                       \
  X(ftruncate, kRetried, int(int fd, off_t size))                                                  \
  X(fallocate, kRetried, int(int fd, int mode, off_t at, off_t size))                              \
  X(flistxattr, kRetried, ssize_t(int fd, char* names, size_t size))                               \
  X(fgetxattr, kRetried, ssize_t(int fd, const char* name, void* value, size_t size))              \
  X(fsetxattr, kRetried, int(int fd, const char* name, const void* value, size_t size, int flags)) \
  X(fremovexattr, kRetried, int(int fd, const char* name))

struct SystemCalls {
#define VARNHOLT_SYSTEM_CALL_ENTRY(name, interrupt, type) std::add_pointer_t<type> name;
  VARNHOLT_SYSTEM_CALLS(VARNHOLT_SYSTEM_CALL_ENTRY)
#undef VARNHOLT_SYSTEM_CALL_ENTRY
};

// The calls in use. Tests replace entries and put back RealSystemCalls().
SystemCalls& Sys();
const SystemCalls& RealSystemCalls();

// The calls as the engine makes them: through the table, each retried on
// EINTR or not as the list says, so that the choice stands once for every
// call site. Os::read(fd, buffer, size) and so on.
struct Os {
#define VARNHOLT_SYSTEM_CALL_ACCESSOR(name, interrupt, type)               \
  template <typename... Args>                                              \
  static auto name(Args... args) {                                         \
    auto result = Sys().name(args...);                                     \
    if constexpr (OnInterrupt::interrupt != OnInterrupt::kOnce) {          \
      while (result == -1 && errno == EINTR) result = Sys().name(args...); \
    }                                                                      \
    return result;                                                         \
  }
  VARNHOLT_SYSTEM_CALLS(VARNHOLT_SYSTEM_CALL_ACCESSOR)
#undef VARNHOLT_SYSTEM_CALL_ACCESSOR
};

// Keeps errno through clean-up calls, so that after a failure it still
// names the first cause, not a later close or unlink.
class KeepErrno {
 public:
  KeepErrno() : saved_(errno) {}
  ~KeepErrno() { errno = saved_; }
  KeepErrno(const KeepErrno&) = delete;
  KeepErrno& operator=(const KeepErrno&) = delete;

 private:
  int saved_;
};

// Fails with `error`: sets errno and returns false.
inline bool Fail(int error) {
  errno = error;
  return false;
}

}  // namespace varnholt::profile
