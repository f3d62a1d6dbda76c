// SPDX-License-Identifier: MIT
// watch on Windows, which has no source of changes or console for it yet.
#include "failure.h"
#include "verbs.h"

namespace varnholt::cli {

int Watch(const Invocation&) {
  throw Trouble("watch is not available on Windows");
}

}  // namespace varnholt::cli
