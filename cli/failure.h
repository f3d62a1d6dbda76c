/* SPDX-License-Identifier: MIT */
// How a command ends: its exit status, and the failure that ends it early.
#pragma once

#include <cstring>
#include <string>

namespace varnholt::cli {

// Exit status, the same for every verb, as grep has it. The larger is the
// worse, so that over several files the worst wins as std::max of them.
constexpr int kOk = 0;       // yes, or done
constexpr int kNo = 1;       // the answer is no: each verb's help says what that is
constexpr int kTrouble = 2;  // a usage error, a file that cannot be read or written

// Thrown to end the command: the message goes to stderr after "varnholt: ",
// escaped as Printable escapes it, and a usage failure is followed by the
// synopsis: of `verb` when the command line named one, else of every verb.
struct Failure {
  int code;
  std::string message;
  bool synopsis = false;
  std::string verb = {};
  int error = 0;  // the errno of the system call that failed, or 0 for none
};

// The arguments are not well formed.
inline Failure Usage(const std::string& message) {
  return {kTrouble, message, true};
}

// The verb's answer is no, as its help says ("no key KEY in [SECTION]").
inline Failure No(const std::string& message) {
  return {kNo, message};
}

// Trouble, such as a file that cannot be read or a value refused.
inline Failure Trouble(const std::string& message) {
  return {kTrouble, message};
}

// The system's reason for `error`, the errno of a failed call.
inline std::string Reason(int error) {
  return error != 0 ? std::strerror(error) : "no reason given";
}

// "FILE: what: reason", or "FILE: reason" without `what`.
inline Failure FileFailure(const std::string& file, const std::string& what, int error) {
  Failure failure = Trouble(file + ": " + (what.empty() ? "" : what + ": ") + Reason(error));
  failure.error = error;
  return failure;
}

}  // namespace varnholt::cli
