/* SPDX-License-Identifier: MIT */
// What the in-memory fuzz targets share: the answer of a lookup in profile
// text held in memory, and names to look up, taken from a fixed list or
// from the text itself so that the fuzzer reaches the sections it makes.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnholt::fuzz {

struct Answer {
  bool section_found = false;
  bool key_found = false;
  bool has_value = false;
  std::string value;  // as written: blanks trimmed, quotes kept
  bool operator==(const Answer&) const = default;
};

// The scanner's answer for `key` of `section` in the whole of `text`, a
// file's bytes.
Answer Find(std::string_view text, std::string_view section, std::string_view key);

// Every answer a file gives, read the plain way, one line at a time: a
// header is a line whose first non-blank is '[' with a ']' later on it,
// naming what stands between the '[' and the last ']'; the first section of
// a name answers, up to the next header; in it, blank lines, comments and
// other '[' lines are skipped, and the first line of a key answers, with
// its value if it has a '='. Names are trimmed and folded to upper case.
struct Answers {
  std::set<std::string> sections;
  std::map<std::pair<std::string, std::string>, Answer> keys;
  bool operator==(const Answers&) const = default;

  static Answers Of(std::string_view text);
  void Add(std::string_view section, std::string_view key, std::string_view value);
  Answer For(std::string_view section, std::string_view key) const;
};

// `name` trimmed and folded to upper case: one spelling for all the names
// that match it.
std::string Folded(std::string_view name);

// The names of the text's headers and key lines, as the plain reading sees
// them, in order.
std::vector<std::string> SectionNames(std::string_view text);
std::vector<std::string> KeyNames(std::string_view text);

// `choice` picks one of `fixed`, or else one of the names that `names`
// finds in `text`, when there are any.
std::string PickName(uint8_t choice, const std::vector<std::string>& fixed, std::string_view text,
                     std::vector<std::string> (*names)(std::string_view));

// Section and key names worth trying: the process file's own, the empty
// name, blanks and case that must not matter, and characters that matter
// in a header or a key line.
const std::vector<std::string>& FixedSections();
const std::vector<std::string>& FixedKeys();

}  // namespace varnholt::fuzz
