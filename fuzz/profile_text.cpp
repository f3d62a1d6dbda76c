// SPDX-License-Identifier: MIT
#include "profile_text.h"

#include "profile/text/lookup.h"
#include "profile/text/syntax.h"

namespace varnholt::fuzz {

using profile::FindLineBreak;
using profile::SkipLineBreak;
using profile::Trim;

// Scans the text in one call, after any byte order mark. Passing `start` as the base makes the
// location's offsets count from the front of `text`, mark included, so the value is cut from
// `text` itself.
Answer Find(std::string_view text, std::string_view section, std::string_view key) {
  const std::size_t start = profile::ByteOrderMarkLength(text);
  profile::Lookup lookup(section, key);
  lookup.Scan(text.substr(start), start);
  const profile::KeyLocation& found = lookup.location();
  Answer answer{found.section_found, found.key_found, found.has_value, {}};
  if (found.has_value) {
    answer.value = std::string(text.substr(found.value_begin, found.value_end - found.value_begin));
  }
  return answer;
}

// Folds ASCII letters only, whatever the locale, so bytes of 0x80 and above pass unchanged.
std::string Folded(std::string_view name) {
  std::string folded(Trim(name));
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

Answers Answers::Of(std::string_view text) {
  Answers answers;
  text.remove_prefix(profile::ByteOrderMarkLength(text));
  bool inside = false;
  std::string section;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = FindLineBreak(text, at);
    const std::string_view line = Trim(text.substr(at, end - at));
    at = SkipLineBreak(text, end);
    if (line.empty() || line.front() == ';') continue;
    // The last ']' closes the name, so "[a]b] x" names "a]b". A '[' line without any ']' is no
    // header: it falls through, is skipped below, and leaves the current section open.
    const std::size_t close = line.rfind(']');
    if (line.front() == '[' && close != std::string_view::npos && close > 0) {
      section = Folded(line.substr(1, close - 1));
      // The insert fails for a name already seen, which closes `inside` and drops the keys of a
      // repeated section until the next header.
      inside = answers.sections.insert(section).second;
      continue;
    }
    if (!inside || line.front() == '[') continue;
    // Without a '=' the position is npos, and the substr below takes the whole line as the key.
    const std::size_t equals = line.find('=');
    Answer answer{true, true, equals != std::string_view::npos, {}};
    if (answer.has_value) answer.value = std::string(Trim(line.substr(equals + 1)));
    // emplace keeps an entry that exists: after "K=1", a later "k=2" changes nothing.
    answers.keys.emplace(std::make_pair(section, Folded(line.substr(0, equals))), answer);
  }
  return answers;
}

// Unlike the reading above, this overwrites the key's answer, and adds the section if it is new,
// as a write would.
void Answers::Add(std::string_view section, std::string_view key, std::string_view value) {
  sections.insert(Folded(section));
  keys[{Folded(section), Folded(key)}] = Answer{true, true, true, std::string(Trim(value))};
}

Answer Answers::For(std::string_view section, std::string_view key) const {
  const auto found = keys.find({Folded(section), Folded(key)});
  if (found != keys.end()) return found->second;
  return Answer{sections.count(Folded(section)) > 0, false, false, {}};
}

namespace {

template <typename Take>
void EachLine(std::string_view text, Take take) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = FindLineBreak(text, at);
    take(Trim(text.substr(at, end - at)));
    at = SkipLineBreak(text, end);
  }
}

}  // namespace

std::vector<std::string> SectionNames(std::string_view text) {
  std::vector<std::string> names;
  EachLine(text, [&](std::string_view line) {
    const std::size_t close = line.rfind(']');
    // The same header test as in Answers::Of; the two must change together.
    if (!line.empty() && line.front() == '[' && close != std::string_view::npos && close > 0) {
      names.emplace_back(line.substr(1, close - 1));
    }
  });
  return names;
}

std::vector<std::string> KeyNames(std::string_view text) {
  std::vector<std::string> names;
  EachLine(text, [&](std::string_view line) {
    if (!line.empty() && line.front() != '[' && line.front() != ';') {
      names.emplace_back(line.substr(0, line.find('=')));
    }
  });
  return names;
}

// Choices past the fixed list wrap around the names found: with 10 fixed names and 3 found, choice
// 12 takes found[2]; with none found it takes fixed[2]. `fixed` must not be empty, since its size
// is a divisor.
std::string PickName(uint8_t choice, const std::vector<std::string>& fixed, std::string_view text,
                     std::vector<std::string> (*names)(std::string_view)) {
  if (choice < fixed.size()) return fixed[choice];
  const std::vector<std::string> found = names(text);
  if (found.empty()) return fixed[choice % fixed.size()];
  return found[(choice - fixed.size()) % found.size()];
}

const std::vector<std::string>& FixedSections() {
  static const std::vector<std::string> names = {"SYSTEM", "system", "0",  "1",  "-1", "S",
                                                 "",       " S\t",   "S]", "[S", "a;b"};
  return names;
}

// Input bytes index this list, so reordering or resizing it changes which key a stored corpus
// input picks.
const std::vector<std::string>& FixedKeys() {
  static const std::vector<std::string> names = {"INDEX", "index", "NAME", "K",  "COUNT",
                                                 " K ",   "K]",    "a;b",  "[K", ";K"};
  return names;
}

}  // namespace varnholt::fuzz
