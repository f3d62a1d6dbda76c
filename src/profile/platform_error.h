/* SPDX-License-Identifier: MIT */
// The platform's way of saying why a call failed, for a failure that no
// profile function reports: errno on Linux, the thread's last-error code on
// Windows, where hosts ask GetLastError.
#pragma once

namespace varnholt::profile {

// Records that a value would not fit its 32 bits: EOVERFLOW, or
// ERROR_ARITHMETIC_OVERFLOW.
void RecordOverflow();

// Whether the last failure recorded on this thread is such an overflow.
bool OverflowRecorded();

}  // namespace varnholt::profile
