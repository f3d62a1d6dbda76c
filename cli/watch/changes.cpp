// SPDX-License-Identifier: MIT
#include "changes.h"

#include <algorithm>
#include <cstdint>

namespace varnholt::cli::watch {

// Paces the looks at polled files. One method shortens a wait to end when the next look is due;
// the other reports that moment and restarts the interval from now, not from the missed deadline.
int Looks::Within(int timeout) const {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - last_);
  const int next = static_cast<int>(std::max<int64_t>(0, kPollMilliseconds - since.count()));
  return timeout < 0 ? next : std::min(timeout, next);
}

bool Looks::Due() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(kPollMilliseconds)) return false;
  last_ = now;
  return true;
}

}  // namespace varnholt::cli::watch
