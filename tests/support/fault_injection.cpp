#include "support/fault_injection.h"

#include <cerrno>

#include "profile/portable/system_calls.h"

namespace varnholt::testing {
namespace {

using profile::RealSystemCalls;
using profile::Sys;

Fault active;
std::array<int, static_cast<std::size_t>(Call::kCount)> counts;
bool injected = false;

// Counts a call of `call`; true when this is the one to fail.
bool Fails(Call call) {
  const int seen = ++counts[static_cast<std::size_t>(call)];
  if (call != active.call || seen != active.occurrence) return false;
  injected = true;
  errno = active.error;
  return true;
}

}  // namespace

std::string_view Name(Call call) {
  static constexpr std::string_view names[] = {"open",  "read",   "write",  "fsync",
                                               "close", "rename", "unlink", "flock",
                                               "fstat", "lstat",  "fchmod"};
  return names[static_cast<std::size_t>(call)];
}

FaultInjection::FaultInjection(Fault fault) {
  active = fault;
  counts = {};
  injected = false;
  auto& sys = Sys();
  sys.open = [](const char* p, int f, mode_t m) {
    return Fails(Call::kOpen) ? -1 : RealSystemCalls().open(p, f, m);
  };
  sys.read = [](int fd, void* b, size_t n) -> ssize_t {
    return Fails(Call::kRead) ? -1 : RealSystemCalls().read(fd, b, n);
  };
  sys.write = [](int fd, const void* b, size_t n) -> ssize_t {
    if (!Fails(Call::kWrite)) return RealSystemCalls().write(fd, b, n);
    if (active.error != 0) return -1;
    return RealSystemCalls().write(fd, b, n > 1 ? n / 2 : n);  // a short write
  };
  sys.fsync = [](int fd) { return Fails(Call::kFsync) ? -1 : RealSystemCalls().fsync(fd); };
  sys.close = [](int fd) {
    const bool fail = Fails(Call::kClose);
    const int result = RealSystemCalls().close(fd);  // the descriptor is gone either way
    return fail ? -1 : result;
  };
  sys.rename = [](const char* a, const char* b) {
    return Fails(Call::kRename) ? -1 : RealSystemCalls().rename(a, b);
  };
  sys.unlink = [](const char* p) {
    return Fails(Call::kUnlink) ? -1 : RealSystemCalls().unlink(p);
  };
  sys.flock = [](int fd, int op) {
    return Fails(Call::kFlock) ? -1 : RealSystemCalls().flock(fd, op);
  };
  sys.fstat = [](int fd, struct stat* s) {
    return Fails(Call::kFstat) ? -1 : RealSystemCalls().fstat(fd, s);
  };
  sys.lstat = [](const char* p, struct stat* s) {
    return Fails(Call::kLstat) ? -1 : RealSystemCalls().lstat(p, s);
  };
  sys.fchmod = [](int fd, mode_t m) {
    return Fails(Call::kFchmod) ? -1 : RealSystemCalls().fchmod(fd, m);
  };
}

FaultInjection::~FaultInjection() {
  Sys() = RealSystemCalls();
}

int FaultInjection::calls(Call call) const {
  return counts[static_cast<std::size_t>(call)];
}

bool FaultInjection::hit() const {
  return injected;
}

}  // namespace varnholt::testing
