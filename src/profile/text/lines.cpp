// SPDX-License-Identifier: MIT
#include "profile/text/lines.h"

#include <cstdint>
#include <cstring>

#include "profile/text/syntax.h"

namespace varnholt::profile {

namespace {

// Multiplying by a word of eight 0x01 bytes repeats `b` in each byte. Nothing carries, as `b` is
// at most 0xFF: 0x0A gives 0x0A0A0A0A0A0A0A0A.
constexpr uint64_t Bytes(unsigned char b) {
  return 0x0101010101010101ull * b;
}

// Whether any byte of `word` equals `b`.
constexpr bool HasByte(uint64_t word, unsigned char b) {
  const uint64_t x = word ^ Bytes(b);
  // A byte of `x` is zero just where `word` holds `b`. Taking 1 from it borrows into its top bit,
  // and `& ~x` drops bytes whose top bit was already set. A borrow may also mark the byte above a
  // match, so the result tells whether there is one, not where.
  return ((x - Bytes(0x01)) & ~x & Bytes(0x80)) != 0;
}

}  // namespace

std::optional<Header> ReadHeader(std::string_view line) {
  // The last ']' closes the name, so "[a]b] c" has the name "a]b" and the tail "c".
  const std::size_t close = line.rfind(']');
  if (close == std::string_view::npos || close == 0) return std::nullopt;
  return Header{Trim(line.substr(1, close - 1)), Trim(line.substr(close + 1))};
}

Line ReadLine(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  Line line;
  if (first == text.size()) return line;
  const std::string_view rest = text.substr(first);
  if (rest.front() == ';') {
    line.kind = Line::Kind::kComment;
  } else if (rest.front() == '[') {
    const auto header = ReadHeader(rest);
    line.kind = header ? Line::Kind::kHeader : Line::Kind::kUnclosedHeader;
    if (header) {
      line.name = header->name;
      line.tail = header->tail;
    }
  } else {
    line.kind = Line::Kind::kKey;
    const std::size_t equals = rest.find('=');
    // Without '=' the position is npos and the whole rest is the name. The first '=' splits, so
    // "a=b=c" gives the name "a" and the value "b=c".
    line.name = Trim(rest.substr(0, equals));
    if (equals != std::string_view::npos) {
      line.has_value = true;
      line.value = Trim(rest.substr(equals + 1));
    }
  }
  return line;
}

std::size_t FindLineBreak(std::string_view text, std::size_t from) {
  // Eight bytes at a time: lines are short, but every line of a section is
  // walked, and a byte loop is most of a read's own work.
  while (from + 8 <= text.size()) {
    uint64_t word;
    std::memcpy(&word, text.data() + from, sizeof word);
    // `from` stays at the start of this word; the byte loop below finds the exact place.
    if (HasByte(word, '\n') || HasByte(word, '\r')) break;
    from += 8;
  }
  while (from < text.size() && !IsLineBreak(text[from])) ++from;
  return from;
}

std::size_t SkipLineBreak(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') return at + 2;
  return at + 1;
}

std::size_t ByteOrderMarkLength(std::string_view text) {
  return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

bool IsUtf16(std::string_view text) {
  const std::string_view mark = text.substr(0, 2);
  return mark == "\xFF\xFE" || mark == "\xFE\xFF";
}

}  // namespace varnholt::profile
