/* SPDX-License-Identifier: MIT */
// How the profile text reads: blanks, names, quotes and numbers, as the
// Windows profile functions read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnholt::profile {

// Names and values are trimmed of these. 0x1a is the old end-of-file mark.
constexpr bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a';
}

constexpr bool IsLineBreak(char c) {
  return c == '\n' || c == '\r';
}

std::string_view Trim(std::string_view text);

// Section and key names match without regard to ASCII case.
bool NamesMatch(std::string_view a, std::string_view b);

// Orders names as they match, without making a folded copy of either:
// negative, 0 (they match) or positive.
int CompareNames(std::string_view a, std::string_view b);

// A value wrapped in one pair of matching quotes loses them.
std::string_view Unquote(std::string_view value);

// Only this many characters of a value are parsed as a number.
constexpr std::size_t kIntegerWidth = 29;

// Leading control characters and spaces, a sign, a lower-case base prefix
// (0x, 0o, 0b) and digits up to the first other character, wrapping modulo
// 2^32. Anything else reads as 0.
int32_t ParseInteger(std::string_view value);

// What ReadInt and ReadText answer for a key whose value is `written` (as
// the file has it: trimmed, quotes kept), or nothing for a missing key or a
// key line without '='. An empty value reads as the fallback; a text is cut
// only by the reader's buffer.
int32_t IntegerRead(std::optional<std::string_view> written, int32_t fallback);
std::string_view TextRead(std::optional<std::string_view> written);

// Puts `text` into a reader's buffer of `size` bytes: cut to `size` - 1
// bytes and ended by a zero byte; bytes after it are left alone.
void CopyText(std::string_view text, char* out, std::size_t size);

}  // namespace varnholt::profile
