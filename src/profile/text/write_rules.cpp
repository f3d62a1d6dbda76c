// SPDX-License-Identifier: MIT
#include "profile/text/write_rules.h"

#include "profile/text/lines.h"
#include "profile/text/syntax.h"

namespace varnholt::profile {

namespace {

bool HasLineBreak(std::string_view text) {
  return FindLineBreak(text, 0) != text.size();
}

}  // namespace

std::string_view ReadsBackAs(std::string_view value) {
  return TextRead(Trim(value));
}

const char* WriteRefusal(std::string_view section, std::string_view key, std::string_view value) {
  if (HasLineBreak(section)) return "a section name cannot hold a line break";
  if (HasLineBreak(key)) return "a key cannot hold a line break";
  if (HasLineBreak(value)) return "a value cannot hold a line break";
  const std::string_view name = Trim(key);
  if (name.empty()) return "a key cannot be empty";
  if (name.find('=') != std::string_view::npos) return "a key cannot hold '='";
  // Such a line would read as a comment or a header, not as the key.
  if (name.front() == ';') return "a key cannot start with ';'";
  if (name.front() == '[') return "a key cannot start with '['";
  return nullptr;
}

}  // namespace varnholt::profile
