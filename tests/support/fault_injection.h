/* SPDX-License-Identifier: MIT */
// Makes system calls of the profile engine fail, through its seam.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "profile/linux/system_calls.h"

namespace varnholt::testing {

// One value for each call of the engine's list.
enum class Call {
#define VARNHOLT_CALL_ENUMERATOR(name, interrupt, type) name,
  VARNHOLT_SYSTEM_CALLS(VARNHOLT_CALL_ENUMERATOR)
#undef VARNHOLT_CALL_ENUMERATOR
      kCount
};

constexpr std::size_t kCalls = static_cast<std::size_t>(Call::kCount);

std::string_view Name(Call call);

struct Fault {
  Call call = Call::kCount;  // kCount: no fault, only counting
  int occurrence = 0;        // 1 for the first call of that kind
  int error = 0;             // errno to fail with; 0 for a short read or write
};

// While alive, routes the engine's calls through counters and fails the
// calls that the faults name. `on_fault`, when given, runs as each fault
// strikes, before the failing call returns. Puts the real calls back at
// the end.
class FaultInjection {
 public:
  explicit FaultInjection(std::vector<Fault> faults = {},
                          std::function<void(const Fault&)> on_fault = {});
  ~FaultInjection();
  FaultInjection(const FaultInjection&) = delete;
  FaultInjection& operator=(const FaultInjection&) = delete;

  int calls(Call call) const;
  std::array<int, kCalls> counts() const;
  int hits() const;  // how many of the faults struck
};

// Entries of the engine's system-call table replaced for a scope:
// `calls->read = ...`. The real calls are back when it ends, also when a
// failed assertion ends the test early.
class ReplacedSystemCalls {
 public:
  ReplacedSystemCalls() = default;
  ~ReplacedSystemCalls() { profile::Sys() = profile::RealSystemCalls(); }
  ReplacedSystemCalls(const ReplacedSystemCalls&) = delete;
  ReplacedSystemCalls& operator=(const ReplacedSystemCalls&) = delete;
  profile::SystemCalls* operator->() { return &profile::Sys(); }
};

// A clock of the test's own, put in the seam over whatever is there: a
// read of it takes 1 ms and a pause takes what it asked for, or half of it
// when it answers `pause_error` (EINTR, as a signal would make it), so that
// a deadline runs out without waiting.
struct FakeClock {
  static void Use(int pause_error = 0);
  static inline int64_t now = 0;     // nanoseconds
  static inline int64_t paused = 0;  // of it, in pauses
};

}  // namespace varnholt::testing
