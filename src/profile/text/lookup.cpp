// SPDX-License-Identifier: MIT
#include "profile/text/lookup.h"

#include <cstring>
#include <optional>

#include "profile/text/syntax.h"

namespace varnholt::profile {

namespace {

// A quick test before the header is looked at whole: whether its name,
// which starts at the first non-blank after `at`, can be `wanted`.
bool MayName(std::string_view text, std::size_t at, std::string_view wanted) {
  if (wanted.empty()) return true;
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at < text.size() && NamesMatch(text.substr(at, 1), wanted.substr(0, 1));
}

bool StartsLine(std::string_view text, std::size_t at) {
  while (at > 0 && IsBlank(text[at - 1])) --at;
  return at == 0 || IsLineBreak(text[at - 1]);
}

}  // namespace

// The names sought are trimmed as the names in the file are, so " S " finds
// [S], and the empty name finds [] (lines before the first header are in no
// section).
Lookup::Lookup(std::string_view section, std::string_view key)
    : section_(Trim(section)), key_(key) {}

bool Lookup::Scan(std::string_view text, uint64_t base) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (in_section_) {
      const std::size_t end = FindLineBreak(text, pos);
      if (ScanSectionLine(text, pos, end, base)) return true;
      pos = SkipLineBreak(text, end);
      continue;
    }
    // Outside the section only headers matter, and process files hold few
    // '[', so jump from one to the next instead of walking every line.
    const void* hit = std::memchr(text.data() + pos, '[', text.size() - pos);
    if (hit == nullptr) return false;
    const std::size_t open = static_cast<const char*>(hit) - text.data();
    if (!MayName(text, open + 1, section_)) {
      pos = open + 1;
      continue;
    }
    const std::size_t end = FindLineBreak(text, open);
    if (StartsLine(text, open)) {
      const auto header = ReadHeader(text.substr(open, end - open));
      if (header && NamesMatch(header->name, section_)) {
        in_section_ = true;
        location_.section_found = true;
        location_.append_at = base + SkipLineBreak(text, end);
      }
    }
    pos = SkipLineBreak(text, end);
  }
  return false;
}

bool Lookup::ScanSectionLine(std::string_view text, std::size_t begin, std::size_t end,
                             uint64_t base) {
  const Line line = ReadLine(text.substr(begin, end - begin));
  // The next header ends the section; only its first occurrence counts.
  if (line.kind == Line::Kind::kHeader) return true;
  if (line.kind != Line::Kind::kKey) return false;
  if (!key_.Answers(line.name)) {
    location_.append_at = base + SkipLineBreak(text, end);
    return false;
  }
  location_.key_found = true;
  location_.key_end =
      base + static_cast<uint64_t>(line.name.data() + line.name.size() - text.data());
  if (line.has_value) {
    location_.has_value = true;
    location_.value_begin = base + static_cast<uint64_t>(line.value.data() - text.data());
    location_.value_end = location_.value_begin + line.value.size();
  }
  return true;
}

}  // namespace varnholt::profile
