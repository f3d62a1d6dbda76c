// Every system call of the engine goes through this table, so that a test
// can make any one of them fail and watch what the engine does then.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <type_traits>

namespace varnholt::profile {

// The calls, each with its type, named once: the table, its names and the
// failing stand-ins of the tests are all made from this list. Each call
// fails by returning -1 with errno set.
#define VARNHOLT_SYSTEM_CALLS(X)                                                         \
  X(open, int(const char* path, int flags, mode_t mode))                                 \
  X(read, ssize_t(int fd, void* buffer, size_t size))                                    \
  X(pwrite, ssize_t(int fd, const void* data, size_t size, off_t at))                    \
  X(fsync, int(int fd))                                                                  \
  X(close, int(int fd))                                                                  \
  X(rename, int(const char* from, const char* to))                                       \
  X(unlink, int(const char* path))                                                       \
  X(flock, int(int fd, int operation))                                                   \
  X(fstat, int(int fd, struct stat* status))                                             \
  X(lstat, int(const char* path, struct stat* status))                                   \
  X(readlink, ssize_t(const char* path, char* buffer, size_t size))                      \
  X(pathconf, long(const char* path, int name))                                          \
  X(fchmod, int(int fd, mode_t mode))                                                    \
  X(fchown, int(int fd, uid_t owner, gid_t group))                                       \
  X(ftruncate, int(int fd, off_t size))                                                  \
  X(fallocate, int(int fd, int mode, off_t at, off_t size))                              \
  X(flistxattr, ssize_t(int fd, char* names, size_t size))                               \
  X(fgetxattr, ssize_t(int fd, const char* name, void* value, size_t size))              \
  X(fsetxattr, int(int fd, const char* name, const void* value, size_t size, int flags)) \
  X(fremovexattr, int(int fd, const char* name))

struct SystemCalls {
#define VARNHOLT_SYSTEM_CALL_ENTRY(name, type) std::add_pointer_t<type> name;
  VARNHOLT_SYSTEM_CALLS(VARNHOLT_SYSTEM_CALL_ENTRY)
#undef VARNHOLT_SYSTEM_CALL_ENTRY
};

// The calls in use. Tests replace entries and put back RealSystemCalls().
SystemCalls& Sys();
const SystemCalls& RealSystemCalls();

// Runs `call` again while it fails with EINTR.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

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
