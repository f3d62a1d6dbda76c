// Makes one system call of the profile engine fail, through its seam.
#pragma once

#include <array>
#include <string_view>

namespace varnholt::testing {

enum class Call {
  kOpen,
  kRead,
  kWrite,
  kFsync,
  kClose,
  kRename,
  kUnlink,
  kFlock,
  kFstat,
  kLstat,
  kFchmod,
  kCount
};

std::string_view Name(Call call);

struct Fault {
  Call call = Call::kCount;  // kCount: no fault, only counting
  int occurrence = 0;        // 1 for the first call of that kind
  int error = 0;             // errno to fail with; 0 for a short write
};

// While alive, routes the engine's calls through counters and fails the one
// call that `fault` names. Puts the real calls back at the end.
class FaultInjection {
 public:
  explicit FaultInjection(Fault fault = {});
  ~FaultInjection();
  FaultInjection(const FaultInjection&) = delete;
  FaultInjection& operator=(const FaultInjection&) = delete;

  int calls(Call call) const;
  bool hit() const;  // whether the fault was injected
};

}  // namespace varnholt::testing
