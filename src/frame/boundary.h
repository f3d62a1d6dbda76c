/* SPDX-License-Identifier: MIT */
// The C boundary: what an exported function's body may throw stops here.
// What it can throw is std::bad_alloc, which the host learns of as a 0 with
// errno ENOMEM; anything else (a test's stand-in for a system call, say)
// still becomes a 0 rather than a crash of the host.
#pragma once

#include <cerrno>
#include <new>

namespace varnholt::frame {

template <typename Body>
int Guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace varnholt::frame
