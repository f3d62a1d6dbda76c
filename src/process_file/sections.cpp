// SPDX-License-Identifier: MIT
#include "process_file/sections.h"

#include <cstdio>

#include "frame/profile_access.h"
#include "process_file/keys.h"

namespace varnholt {

// Index 12 gives "12"; -2147483648 fills all 12 bytes, terminating zero included.
SectionName ModuleSectionName(int32_t index) {
  SectionName name{};
  std::snprintf(name.text, sizeof name.text, "%d", static_cast<int>(index));
  return name;
}

int32_t ReadCurrentIndex() {
  // A stored "-1" and a missing INDEX give callers the same answer.
  return frame::ReadIntValue(keys::kSystem, keys::kIndex, kIndexWhenMissing);
}

}  // namespace varnholt
