/* SPDX-License-Identifier: MIT */
// A whole profile file at once, as its reads see it: every section with its
// header line, every key with its line and its value as written, and for
// each key whether reads reach it or why they do not, so that a tool which
// shows or checks a file in one pass sees what reads key by key would. It is
// built on the text layer's line rules (ReadLine, the line breaks,
// FirstKeyLine), the ones the engine's scanner reads by, not by that
// scanner; a property test holds it to the reads. Read-only.
//
// It keeps a few bytes per section (its name, two line numbers, a place in
// an index by name) and nothing per key: the keys of a section are read from
// the text when asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "profile/text/lines.h"

namespace varnholt::profile {

struct OutlineKey {
  enum class Status : uint8_t {
    kEffective,          // reads of its section and name answer from this line
    kRepeated,           // an earlier line of its name in the section answers
    kInRepeatedSection,  // an earlier section of the same name answers
    kOutsideSections,    // before the first header, where no section name reaches
  };
  uint32_t line = 0;       // counted from 1; CRLF, LF and a lone CR each end a line
  bool has_value = false;  // false for a line without '=': it reads as missing
  Status status = Status::kEffective;
  uint32_t answered_by = 0;      // kRepeated: the line that answers instead
  bool answer_has_value = true;  // kRepeated: whether that line has '='
  std::string_view name;
  std::string_view value;  // as written: blanks trimmed, quotes kept
};

struct OutlineSection {
  uint32_t line = 0;           // of its header; 0 for the lines before the first header
  uint32_t first_of_name = 0;  // the header line of the one of its name that reads answer from
  bool effective = false;      // the one that reads of its name answer from
  // Trimmed; empty for the lines before the first header. It points into
  // the header line, so its lines start on the next line, and they end at
  // the next header or the end of the text.
  std::string_view name;
  std::string_view tail;  // what follows the header's last ']', trimmed: reads drop it
};

// A line that starts with '[' but has no ']': reads skip it, and the lines
// after it stay in the section before it.
struct UnclosedHeader {
  uint32_t line = 0;
  std::size_t section = 0;  // index into sections()
  std::string_view text;    // the line, without its break
};

enum class LineBreak : uint8_t { kCrLf, kLf, kCr };

struct LineBreakCounts {
  std::size_t crlf = 0;
  std::size_t lf = 0;
  std::size_t cr = 0;  // a CR alone
  // The first line ended by another kind of break than the first break in
  // the text, and the two kinds; 0 while every break is of one kind.
  uint32_t first_other_line = 0;
  LineBreak first = LineBreak::kLf;
  LineBreak other = LineBreak::kLf;
};

class Outline {
 public:
  // Keeps a view of `text`, which must outlive the outline.
  explicit Outline(std::string_view text);

  // A UTF-16 file: reads find nothing in it, and the outline is empty.
  bool utf16() const { return utf16_; }
  bool byte_order_mark() const { return byte_order_mark_; }  // UTF-8's: reads skip it
  const std::vector<uint32_t>& lines_with_nul() const { return lines_with_nul_; }
  const LineBreakCounts& line_breaks() const { return line_breaks_; }
  const std::vector<UnclosedHeader>& unclosed_headers() const { return unclosed_headers_; }

  // In file order. The first stands for the lines before the first header,
  // even when there are none.
  const std::vector<OutlineSection>& sections() const { return sections_; }

  // The section that reads of `name` answer from, or null. Blanks around
  // `name` are ignored, as reads ignore them.
  const OutlineSection* Find(std::string_view name) const;

  // Calls `each(const OutlineKey&)` for the key lines of `section` in file
  // order, each with its status, until it returns false (or for all of
  // them, when it returns nothing). It holds, for this one section only,
  // each key's name and line and a sort of the names, which tell a
  // repeated key's first line.
  template <typename Each>
  void EachKeyWithStatus(const OutlineSection& section, Each&& each) const;

  // Calls `each(const OutlineKey&)` for the key lines of `section` in file
  // order until it returns false. Keeps nothing: a repeated key is not told
  // from the first of its name here (see EachKeyWithStatus).
  template <typename Each>
  void EachKey(const OutlineSection& section, Each&& each) const;

  // The key of `section` that reads of `name` answer from, or nothing.
  // Blanks around `name` are ignored, as reads ignore them.
  std::optional<OutlineKey> FindKey(const OutlineSection& section, std::string_view name) const;

 private:
  std::string_view text_;
  bool utf16_ = false;
  bool byte_order_mark_ = false;
  std::vector<uint32_t> lines_with_nul_;
  LineBreakCounts line_breaks_;
  std::vector<UnclosedHeader> unclosed_headers_;
  std::vector<OutlineSection> sections_;
  // The sections with a name, by name as reads match it, then in file order.
  std::vector<uint32_t> by_name_;

  // Where the lines of `section` start in the text.
  std::size_t LinesOf(const OutlineSection& section) const;

  // For each key line of `section` in file order, the first key line of its
  // name when it is a repeat (line 0 when it is not).
  struct Repeat {
    uint32_t first_line = 0;
    bool first_has_value = false;
  };
  std::vector<Repeat> RepeatsOf(const OutlineSection& section) const;
};

template <typename Each>
void Outline::EachKey(const OutlineSection& section, Each&& each) const {
  if (utf16_) return;
  const bool outside = &section == &sections_.front();
  uint32_t number = section.line + 1;
  for (std::size_t pos = LinesOf(section); pos < text_.size(); ++number) {
    const std::size_t end = FindLineBreak(text_, pos);
    const Line line = ReadLine(text_.substr(pos, end - pos));
    pos = SkipLineBreak(text_, end);
    if (line.kind == Line::Kind::kHeader) return;
    if (line.kind != Line::Kind::kKey) continue;
    OutlineKey key;
    key.line = number;
    key.name = line.name;
    key.has_value = line.has_value;
    key.value = line.value;
    key.status = outside              ? OutlineKey::Status::kOutsideSections
                 : !section.effective ? OutlineKey::Status::kInRepeatedSection
                                      : OutlineKey::Status::kEffective;
    if (!each(static_cast<const OutlineKey&>(key))) return;
  }
}

template <typename Each>
void Outline::EachKeyWithStatus(const OutlineSection& section, Each&& each) const {
  const std::vector<Repeat> repeats = RepeatsOf(section);
  std::size_t i = 0;
  EachKey(section, [&](const OutlineKey& line) {
    OutlineKey key = line;
    if (const Repeat& repeat = repeats[i++]; repeat.first_line != 0) {
      key.status = OutlineKey::Status::kRepeated;
      key.answered_by = repeat.first_line;
      key.answer_has_value = repeat.first_has_value;
    }
    if constexpr (std::is_void_v<decltype(each(static_cast<const OutlineKey&>(key)))>) {
      each(static_cast<const OutlineKey&>(key));
      return true;
    } else {
      return each(static_cast<const OutlineKey&>(key));
    }
  });
}

// What a profile function's read answers for `key`, a line of the outline
// (null for a missing key): the integer, and the text before a reader's
// buffer cuts it.
int32_t IntegerOf(const OutlineKey* key, int32_t fallback);
std::string_view TextOf(const OutlineKey* key);

}  // namespace varnholt::profile
