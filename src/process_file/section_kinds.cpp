// SPDX-License-Identifier: MIT
// What a section's name says, for the code that reads a whole file's
// sections by name (the command). The library addresses sections by index
// alone and does not carry this.
#include <charconv>

#include "process_file/keys.h"
#include "process_file/sections.h"
#include "profile/text/syntax.h"

namespace varnholt {

std::optional<int32_t> ModuleIndexOf(std::string_view name) {
  int32_t index = 0;
  const char* end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data(), end, index);
  if (error != std::errc() || stop != end || name != ModuleSectionName(index).text) {
    return std::nullopt;
  }
  return index;
}

std::optional<Records> RecordsOf(std::string_view name) {
  name = profile::Trim(name);
  if (profile::NamesMatch(name, keys::kSystem)) return Records::kSystem;
  if (ModuleIndexOf(name)) return Records::kModule;
  return std::nullopt;
}

}  // namespace varnholt
