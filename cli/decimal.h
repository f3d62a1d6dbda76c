// The one test for decimal digits, for numbers on the command line and for
// section names that may name a module.
#pragma once

#include <algorithm>
#include <string_view>

namespace varnholt::cli {

// Whether `text` is one or more of the digits 0 to 9, and nothing else.
inline bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace varnholt::cli
