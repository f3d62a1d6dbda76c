// SPDX-License-Identifier: MIT
#include "support/fault_injection.h"

#include <cerrno>
#include <utility>

namespace varnholt::testing {
namespace {

using profile::RealSystemCalls;
using profile::Sys;

// The replaced table entries are lambdas without captures, so the faults, hook and counters they
// need live here. A new FaultInjection overwrites them and no lock guards them: use one at a time,
// from one thread.
std::vector<Fault> active;
std::function<void(const Fault&)> hook;
std::array<int, kCalls> call_counts;
int struck = 0;

// Counts a call of `call`; the fault that strikes it, if any.
const Fault* Strikes(Call call) {
  // The first call counts as 1, so a default fault with occurrence 0 never strikes.
  const int seen = ++call_counts[static_cast<std::size_t>(call)];
  for (const Fault& fault : active) {
    if (fault.call != call || fault.occurrence != seen) continue;
    ++struck;
    if (hook) hook(fault);
    // Set after the hook has run, since calls it makes may change errno.
    errno = fault.error;
    return &fault;
  }
  return nullptr;
}

// A short transfer: half of what was asked, which the engine must carry on
// from. Calls that move no bytes fail instead.
template <typename Real>
auto Short(Real real, int fd, void* buffer, size_t size) {
  // Halving 4096 gives 2048, but halving 1 would give 0, which from a read looks like the end of
  // the file, so one byte stays one.
  return real(fd, buffer, size > 1 ? size / 2 : size);
}
template <typename Real>
auto Short(Real real, int fd, const void* data, size_t size, off_t at) {
  return real(fd, data, size > 1 ? size / 2 : size, at);
}
template <typename Real, typename... Args>
auto Short(Real real, Args... args) -> decltype(real(args...)) {
  errno = EIO;
  return -1;
}

}  // namespace

std::string_view Name(Call call) {
#define VARNHOLT_CALL_NAME(name, interrupt, type) #name,
  static constexpr std::string_view names[] = {VARNHOLT_SYSTEM_CALLS(VARNHOLT_CALL_NAME)};
#undef VARNHOLT_CALL_NAME
  // The names expand from the same list as the enum, so the positions agree; kCount has no name
  // here.
  return names[static_cast<std::size_t>(call)];
}

FaultInjection::FaultInjection(std::vector<Fault> faults,
                               std::function<void(const Fault&)> on_fault) {
  active = std::move(faults);
  hook = std::move(on_fault);
  call_counts = {};
  struck = 0;
  auto& sys = Sys();
  // A close that fails has still closed its descriptor, so the real call
  // runs either way.
#define VARNHOLT_FAILING_CALL(name, interrupt, type)                           \
  sys.name = [](auto... args) {                                                \
    const Fault* fault = Strikes(Call::name);                                  \
    if (fault == nullptr) return RealSystemCalls().name(args...);              \
    if (fault->error == 0) return Short(RealSystemCalls().name, args...);      \
    if constexpr (Call::name == Call::close) RealSystemCalls().close(args...); \
    errno = fault->error;                                                      \
    return decltype(RealSystemCalls().name(args...))(-1);                      \
  };
  // Each entry counts the call first and goes to the real one when no fault strikes. errno is set
  // again just before the return because the real close can change it.
  VARNHOLT_SYSTEM_CALLS(VARNHOLT_FAILING_CALL)
#undef VARNHOLT_FAILING_CALL
}

FaultInjection::~FaultInjection() {
  // Copies the whole table, so entries a FakeClock put there go too.
  Sys() = RealSystemCalls();
  active.clear();
  hook = nullptr;
}

int FaultInjection::calls(Call call) const {
  return call_counts[static_cast<std::size_t>(call)];
}

std::array<int, kCalls> FaultInjection::counts() const {
  return call_counts;
}

int FaultInjection::hits() const {
  return struck;
}

void FakeClock::Use(int pause_error) {
  static int error;
  // Assigned apart from the declaration, as a static's initializer would run only on the first
  // call.
  error = pause_error;
  now = 1'000'000'000;
  paused = 0;
  Sys().clock_gettime = [](clockid_t, struct timespec* time) {
    now += 1'000'000;
    time->tv_sec = static_cast<time_t>(now / 1'000'000'000);
    time->tv_nsec = static_cast<long>(now % 1'000'000'000);
    return 0;
  };
  Sys().nanosleep = [](const struct timespec* wait, struct timespec*) {
    int64_t wanted = static_cast<int64_t>(wait->tv_sec) * 1'000'000'000 + wait->tv_nsec;
    // With an error, a 10 ms wait moves the clock by 5 ms and returns -1; the remaining time is
    // not filled in.
    if (error != 0) wanted /= 2;
    now += wanted;
    paused += wanted;
    errno = error;
    return error == 0 ? 0 : -1;
  };
}

}  // namespace varnholt::testing
