/* SPDX-License-Identifier: MIT */
// Which section a module lives in.
#pragma once

#include <cstdint>

namespace varnholt {

// A module's section is named by its index printed with "%d": "0", "12", "-1".
struct SectionName {
  char text[256];
};

SectionName ModuleSectionName(int32_t index);

// What "INDEX" reads as for the current-module operations when it is
// missing: they then address section "-1".
inline constexpr int32_t kIndexWhenMissing = -1;

// "INDEX" of "SYSTEM", or kIndexWhenMissing when it is missing. An operation on the current
// module reads it once and uses the one section it names throughout.
int32_t ReadCurrentIndex();

}  // namespace varnholt
