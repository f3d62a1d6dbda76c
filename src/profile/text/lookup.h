/* SPDX-License-Identifier: MIT */
// Finds where one key stands in profile text: the first line of the key in
// the first section of the name. Reads take the value from it; writes edit it.
// Names are trimmed of blanks and match without regard to ASCII case; the
// empty section name is the section of a "[]" header.
#pragma once

#include <cstdint>
#include <string_view>

#include "profile/text/lines.h"

namespace varnholt::profile {

// Offsets count from the start of the file.
struct KeyLocation {
  bool section_found = false;
  bool key_found = false;
  bool has_value = false;    // false for a key line without '=': it reads as missing
  uint64_t key_end = 0;      // just after the key's name
  uint64_t value_begin = 0;  // the value as written: blanks trimmed, quotes kept
  uint64_t value_end = 0;
  uint64_t append_at = 0;  // after the section's last key line, or after its header
};

class Lookup {
 public:
  Lookup(std::string_view section, std::string_view key);

  // Scans `text`, whole lines that start at file offset `base`; only the
  // last line of the file may lack its line break. Call again with the lines
  // that follow until it returns true: then the answer is known.
  bool Scan(std::string_view text, uint64_t base);

  const KeyLocation& location() const { return location_; }

 private:
  bool ScanSectionLine(std::string_view text, std::size_t begin, std::size_t end, uint64_t base);

  std::string_view section_;
  FirstKeyLine key_;
  bool in_section_ = false;
  KeyLocation location_;
};

}  // namespace varnholt::profile
