/* SPDX-License-Identifier: MIT */
// What a write changes in a profile file: one value stored, or keys or
// sections removed, every other byte kept.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varnholt::profile {

// Replace `erase` bytes at `at` with `insert`.
struct Edit {
  std::size_t at = 0;
  std::size_t erase = 0;
  std::string insert;
};

// The edit that makes `key` of `section` in `text` read as `value`. It
// replaces the value that reads would answer with; a missing key goes after
// the last key line of its section, a missing section at the end. New lines
// take the file's own line break, and a file without a final line break
// keeps having none.
Edit PlanEdit(std::string_view text, std::string_view section, std::string_view key,
              std::string_view value);

// The edit that removes from `text` every line of `key` in each section
// named `section`, the lines that no read sees included; without a key,
// every section of that name: its header and its lines up to the next
// header. A removed line goes with its line break; in a file without a
// final line break the line that is last after the removal loses its own.
// Nothing when there is nothing to remove.
std::optional<Edit> PlanRemoval(std::string_view text, std::string_view section,
                                std::optional<std::string_view> key);

}  // namespace varnholt::profile
