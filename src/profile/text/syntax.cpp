// SPDX-License-Identifier: MIT
#include "profile/text/syntax.h"

#include <algorithm>

namespace varnholt::profile {

// Text of blanks alone gives an empty view that still points into `text`. Callers rely on that
// when they turn a name's or value's pointer into a file offset.
std::string_view Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

namespace {
constexpr char Fold(char c) {
  // Only ASCII letters fold, by 32: 'a' (97) becomes 'A' (65). Other bytes, those of UTF-8
  // sequences included, match only themselves.
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any base used here, so it ends the digit loop.
  return 99;
}
}  // namespace

bool NamesMatch(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

// Returns 0 exactly when `NamesMatch` is true, so sorted lookups agree with key-by-key reads.
// Bytes compare unsigned, which keeps the order the same whether or not `char` is signed.
int CompareNames(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(Fold(a[i]));
    const auto y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::string_view Unquote(std::string_view value) {
  // The size test keeps a lone quote as it is. One pair goes at most, and both ends must be the
  // same quote.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

int32_t ParseInteger(std::string_view value) {
  // The cut comes first, so leading blanks, sign and base prefix all use up the width.
  value = value.substr(0, kIntegerWidth);
  std::size_t i = 0;
  while (i < value.size() && value[i] >= 0x01 && value[i] <= 0x20) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
    negative = value[i] == '-';
    ++i;
  }
  unsigned base = 10;
  // Only lowercase prefixes count: "0x1F" is 31, but "0X1F" is 0, as 'X' is no decimal digit. A
  // plain leading zero stays decimal, so "010" is 10.
  if (i + 1 < value.size() && value[i] == '0') {
    switch (value[i + 1]) {
      case 'x':
        base = 16;
        break;
      case 'o':
        base = 8;
        break;
      case 'b':
        base = 2;
        break;
      default:
        break;
    }
    if (base != 10) i += 2;
  }
  uint32_t magnitude = 0;
  for (; i < value.size(); ++i) {
    const int digit = DigitValue(value[i]);
    if (digit >= static_cast<int>(base)) break;
    // Unsigned arithmetic wraps modulo 2^32 where signed overflow would be undefined.
    magnitude = magnitude * base + static_cast<uint32_t>(digit);
  }
  return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

int32_t IntegerRead(std::optional<std::string_view> written, int32_t fallback) {
  const std::string_view text = TextRead(written);
  // The fallback is for empty text only, a pair of quotes with nothing inside included. Text
  // without leading digits, such as "abc", reads as 0.
  return text.empty() ? fallback : ParseInteger(text);
}

std::string_view TextRead(std::optional<std::string_view> written) {
  return written ? Unquote(*written) : std::string_view();
}

void CopyText(std::string_view text, char* out, std::size_t size) {
  // There is no room even for the zero byte, and `size - 1` below would wrap around.
  if (size == 0) return;
  const std::size_t length = std::min(text.size(), size - 1);
  std::copy_n(text.data(), length, out);
  out[length] = '\0';
}

}  // namespace varnholt::profile
