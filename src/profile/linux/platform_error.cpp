// SPDX-License-Identifier: MIT
#include "profile/platform_error.h"

#include <cerrno>

namespace varnholt::profile {

void RecordOverflow() {
  errno = EOVERFLOW;
}

// Ask only right after a failure: a call that succeeds need not clear errno.
bool OverflowRecorded() {
  return errno == EOVERFLOW;
}

}  // namespace varnholt::profile
