// Every system call of the engine goes through this table, so that a test
// can make any one of them fail and watch what the engine does then.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

namespace varnholt::profile {

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*write)(int fd, const void* buffer, size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*flock)(int fd, int operation);
  int (*fstat)(int fd, struct stat* status);
  int (*lstat)(const char* path, struct stat* status);
  ssize_t (*readlink)(const char* path, char* buffer, size_t size);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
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

}  // namespace varnholt::profile
