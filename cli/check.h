/* SPDX-License-Identifier: MIT */
// The traps of the process file that reads fall into without a word: keys
// no read reaches, values that read as something else than they say, and a
// run whose sections do not match its COUNT and INDEX.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot.h"
#include "traps.h"

namespace varnholt::cli {

struct Finding {
  uint32_t line = 0;  // counted from 1, as the outline counts; 0 for the file as a whole
  Trap trap = Trap::kUtf16;
  std::string message;
  // What the finding is about, where it is about a section or a key line.
  std::optional<std::string_view> section;  // its name, trimmed
  std::optional<std::string_view> key;
  std::optional<std::string_view> raw;  // the value as written: blanks trimmed, quotes kept
  std::optional<std::string> value;     // what reads give, where this line answers them
  bool integer = false;                 // `value` is an integer, printed

  bool error() const { return RowOf(trap).error; }
};

// Hands every finding in `file` to `report` as it is found, in the order of
// their lines; the findings are not kept.
void Check(const Snapshot& file, const std::function<void(const Finding&)>& report);

// What Check would report of the names alone of a line of `key` in a
// section `section` of `file`, as a write would make it: a header no index
// reaches, one outside the run or of no record, and a key that the section's
// record does not have. The findings' views point into the arguments.
std::vector<Finding> NameFindings(const Snapshot& file, std::string_view section,
                                  std::string_view key);

}  // namespace varnholt::cli
