// SPDX-License-Identifier: MIT
#include "profile/linux/system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace varnholt::profile {

const SystemCalls& RealSystemCalls() {
  // Through a lambda, since some of the calls are variadic or inline in
  // the C library's headers.
#define VARNHOLT_REAL_CALL(name, interrupt, type) [](auto... args) { return ::name(args...); },
  static const SystemCalls calls{VARNHOLT_SYSTEM_CALLS(VARNHOLT_REAL_CALL)};
#undef VARNHOLT_REAL_CALL
  return calls;
}

SystemCalls& Sys() {
  static SystemCalls calls = RealSystemCalls();
  return calls;
}

}  // namespace varnholt::profile
