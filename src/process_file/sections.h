// Which section a module lives in.
#pragma once

#include <cstdint>

namespace varnholt {

// A module's section is named by its index printed with "%d": "0", "12", "-1".
struct SectionName {
  char text[256];
};

SectionName ModuleSectionName(int32_t index);

// "INDEX" of "SYSTEM", or -1 when it is missing. An operation on the current
// module reads it once and uses the one section it names throughout.
int32_t ReadCurrentIndex();

}  // namespace varnholt
