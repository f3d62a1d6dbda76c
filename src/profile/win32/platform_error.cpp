// SPDX-License-Identifier: MIT
#include "profile/platform_error.h"

#include <windows.h>

namespace varnholt::profile {

// Keeps the overflow mark in the calling thread's last-error code, which later calls can
// overwrite.
void RecordOverflow() {
  SetLastError(ERROR_ARITHMETIC_OVERFLOW);
}

bool OverflowRecorded() {
  return GetLastError() == ERROR_ARITHMETIC_OVERFLOW;
}

}  // namespace varnholt::profile
