// How a command ends when it cannot do what was asked.
#pragma once

#include <cstring>
#include <string>

namespace varnholt::cli {

constexpr int kOk = 0;
constexpr int kFailed = 1;  // the operation failed, or check found errors
constexpr int kUsage = 2;

// Thrown to end the command: the message goes to stderr after "varnholt: ",
// and a usage failure is followed by the synopsis unless the arguments were
// well formed and only a value was refused.
struct Failure {
  int code;
  std::string message;
  bool synopsis = true;
};

// The system's reason for `error`, the errno of a failed call.
inline std::string Reason(int error) {
  return error != 0 ? std::strerror(error) : "no reason given";
}

// "FILE: what: reason", or "FILE: reason" without `what`.
inline Failure FileFailure(const std::string& file, const std::string& what, int error) {
  return {kFailed, file + ": " + (what.empty() ? "" : what + ": ") + Reason(error)};
}

}  // namespace varnholt::cli
