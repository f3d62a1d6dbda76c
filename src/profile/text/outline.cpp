// SPDX-License-Identifier: MIT
#include "profile/text/outline.h"

#include <algorithm>
#include <cstring>

#include "profile/text/syntax.h"

namespace varnholt::profile {
namespace {

// Indexes of `items` in the order of their names, file order among equal
// names: the first of each run of one name is the one reads answer from.
template <typename Items, typename NameOf>
std::vector<uint32_t> ByName(const Items& items, std::size_t from, NameOf&& name_of) {
  // Positions here count from 0 but the stored indexes from `from`, so the result points into
  // `items` itself even when leading items are left out.
  std::vector<uint32_t> order(items.size() - from);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(from + i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return CompareNames(name_of(items[a]), name_of(items[b])) < 0;
  });
  return order;
}

}  // namespace

Outline::Outline(std::string_view text) : text_(text) {
  // Entry 0 must exist before the UTF-16 return below: `LinesOf` and `EachKey` call `front()` on
  // this vector, whatever the text was.
  sections_.emplace_back();
  if (IsUtf16(text)) {
    utf16_ = true;
    return;
  }
  const std::size_t start = ByteOrderMarkLength(text);
  byte_order_mark_ = start > 0;
  uint32_t number = 1;
  for (std::size_t pos = start; pos < text.size(); ++number) {
    const std::size_t end = FindLineBreak(text, pos);
    const std::string_view content = text.substr(pos, end - pos);
    const std::size_t next = SkipLineBreak(text, end);
    // Only a last line without a break has `next` equal to `end`; it adds to no count.
    if (next > end) {
      const LineBreak kind = next - end == 2     ? LineBreak::kCrLf
                             : text[end] == '\n' ? LineBreak::kLf
                                                 : LineBreak::kCr;
      LineBreakCounts& breaks = line_breaks_;
      if (breaks.crlf + breaks.lf + breaks.cr == 0) {
        breaks.first = kind;
      } else if (kind != breaks.first && breaks.first_other_line == 0) {
        breaks.first_other_line = number;
        breaks.other = kind;
      }
      ++(kind == LineBreak::kCrLf ? breaks.crlf : kind == LineBreak::kLf ? breaks.lf : breaks.cr);
    }
    if (std::memchr(content.data(), '\0', content.size()) != nullptr) {
      lines_with_nul_.push_back(number);
    }
    const Line line = ReadLine(content);
    if (line.kind == Line::Kind::kHeader) {
      OutlineSection& section = sections_.emplace_back();
      section.line = number;
      section.name = line.name;
      section.tail = line.tail;
    } else if (line.kind == Line::Kind::kUnclosedHeader) {
      // The section open at this point is the last one added, or entry 0 before the first header.
      unclosed_headers_.push_back({number, sections_.size() - 1, content});
    }
    pos = next;
  }

  // The lines before the first header are no section: no name reaches them.
  by_name_ = ByName(sections_, 1, [](const OutlineSection& s) { return s.name; });
  for (std::size_t i = 0; i < by_name_.size(); ++i) {
    OutlineSection& section = sections_[by_name_[i]];
    section.effective = i == 0 || CompareNames(sections_[by_name_[i - 1]].name, section.name) != 0;
    section.first_of_name =
        section.effective ? section.line : sections_[by_name_[i - 1]].first_of_name;
  }
}

std::size_t Outline::LinesOf(const OutlineSection& section) const {
  // Entry 0 is told by its address, so `section` must be a reference into `sections()`, not a
  // copy. It has no header, and its lines start right after the byte-order mark.
  if (&section == &sections_.front()) return ByteOrderMarkLength(text_);
  // The name is a view into `text_`, so its pointer gives its offset. This holds for "[]" too, as
  // trimming keeps an empty view inside the line.
  const auto name_end =
      static_cast<std::size_t>(section.name.data() - text_.data()) + section.name.size();
  return SkipLineBreak(text_, FindLineBreak(text_, name_end));
}

const OutlineSection* Outline::Find(std::string_view name) const {
  name = Trim(name);
  // The lower bound is the first of a run of equal names, which is the effective section. After
  // UTF-16 text the index is empty and the answer is null.
  const auto found = std::lower_bound(
      by_name_.begin(), by_name_.end(), name,
      [&](uint32_t i, std::string_view n) { return CompareNames(sections_[i].name, n) < 0; });
  if (found == by_name_.end() || CompareNames(sections_[*found].name, name) != 0) return nullptr;
  return &sections_[*found];
}

std::vector<Outline::Repeat> Outline::RepeatsOf(const OutlineSection& section) const {
  std::vector<std::string_view> names;
  std::vector<Repeat> lines;
  // Both vectors follow the order of `EachKey`, and `EachKeyWithStatus` steps through the result
  // in that same order, so one index means the same key line in all of them.
  EachKey(section, [&](const OutlineKey& key) {
    names.push_back(key.name);
    lines.push_back({key.line, key.has_value});
    return true;
  });
  std::vector<Repeat> repeats(names.size());
  // In a section that reads don't reach, no key counts as a repeat. The result still has an entry
  // for each key line, because the caller indexes it by position.
  if (!section.effective) return repeats;
  const std::vector<uint32_t> order = ByName(names, 0, [](std::string_view n) { return n; });
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (CompareNames(names[order[i - 1]], names[order[i]]) != 0) continue;
    const uint32_t before = order[i - 1];
    repeats[order[i]] = repeats[before].first_line != 0 ? repeats[before] : lines[before];
  }
  return repeats;
}

std::optional<OutlineKey> Outline::FindKey(const OutlineSection& section,
                                           std::string_view name) const {
  FirstKeyLine first(name);
  std::optional<OutlineKey> found;
  EachKey(section, [&](const OutlineKey& key) {
    if (!first.Answers(key.name)) return true;
    // A copy is kept because the key passed in lives only for this call.
    found = key;
    return false;
  });
  return found;
}

std::string_view TextOf(const OutlineKey* key) {
  return key != nullptr && key->has_value ? TextRead(key->value) : std::string_view();
}

int32_t IntegerOf(const OutlineKey* key, int32_t fallback) {
  return key != nullptr && key->has_value ? IntegerRead(key->value, fallback) : fallback;
}

}  // namespace varnholt::profile
