// SPDX-License-Identifier: MIT
// The scanner in memory, against the plain line-by-line reading of the same
// rules, and against itself fed in chunks as the file reader feeds it.
#include <string>
#include <string_view>

#include "profile/text/lookup.h"
#include "profile/text/syntax.h"
#include "profile_text.h"

namespace {

using namespace varnholt;

// As the file reader does: chunks that end just after a line break (which
// may split a CRLF), the last one with whatever is left.
profile::KeyLocation Chunked(std::string_view text, std::string_view section, std::string_view key,
                             uint8_t lines_per_chunk) {
  const std::size_t start = profile::ByteOrderMarkLength(text);
  profile::Lookup lookup(section, key);
  bool known = false;
  for (std::size_t from = start; !known && from < text.size();) {
    std::size_t to = from;
    for (int lines = 0; lines <= lines_per_chunk % 8 && to < text.size(); ++lines) {
      to = profile::FindLineBreak(text, to);
      if (to < text.size()) ++to;
    }
    known = lookup.Scan(text.substr(from, to - from), from);
    from = to;
  }
  return lookup.location();
}

}  // namespace

// Three bytes choose the section, the key and the chunking; the rest is
// the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::string section =
      fuzz::PickName(data[0], fuzz::FixedSections(), text, fuzz::SectionNames);
  const std::string key = fuzz::PickName(data[1], fuzz::FixedKeys(), text, fuzz::KeyNames);

  const fuzz::Answer whole = fuzz::Find(text, section, key);
  if (whole != fuzz::Answers::Of(text).For(section, key)) __builtin_trap();

  // The file reader takes the value from the chunk it ends in.
  const profile::KeyLocation found = Chunked(text, section, key, data[2]);
  fuzz::Answer chunked{found.section_found, found.key_found, found.has_value, {}};
  if (found.has_value) {
    if (!(found.key_end < found.value_begin && found.value_begin <= found.value_end &&
          found.value_end <= text.size())) {
      __builtin_trap();
    }
    chunked.value =
        std::string(text.substr(found.value_begin, found.value_end - found.value_begin));
  }
  if (chunked != whole) __builtin_trap();
  // The key's name ends where the location says.
  const std::string_view name = profile::Trim(key);
  if (found.key_found &&
      (found.key_end > text.size() || found.key_end < name.size() ||
       !profile::NamesMatch(text.substr(found.key_end - name.size(), name.size()), name))) {
    __builtin_trap();
  }
  return 0;
}
