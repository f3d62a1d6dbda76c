/* SPDX-License-Identifier: MIT */
// How profile text splits into lines, and what each line is to a reader:
// a header, a key, a comment or nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "profile/text/syntax.h"

namespace varnholt::profile {

// What one line of profile text is to a reader. `line` holds no line break.
struct Line {
  enum class Kind {
    kBlank,
    kComment,         // its first non-blank is ';'
    kHeader,          // '[' to the line's last ']': starts a section
    kUnclosedHeader,  // starts with '[' but has no ']': read as nothing at all
    kKey,             // anything else: a key, with or without '='
  };
  Kind kind = Kind::kBlank;
  std::string_view name;   // of the section or the key, trimmed
  bool has_value = false;  // false for a key line without '=': it reads as missing
  std::string_view value;  // trimmed, quotes kept
  std::string_view tail;   // of a header: what follows its last ']', trimmed
};

Line ReadLine(std::string_view line);

// Lines end at CRLF, LF or a lone CR.
std::size_t FindLineBreak(std::string_view text, std::size_t from);
std::size_t SkipLineBreak(std::string_view text, std::size_t at);

// The length of a UTF-8 byte-order mark at the start of `text`, or 0.
std::size_t ByteOrderMarkLength(std::string_view text);

// A UTF-16 file can't take single-byte text; the engine neither reads nor writes it.
bool IsUtf16(std::string_view text);

// Reads of a key answer from the first key line of its name in the section;
// the lines after it of that name are repeats that no read reaches. Given a
// section's key names in file order, it tells that line: the engine's
// scanner finds a key by it, and the outline and the command's walks too.
class FirstKeyLine {
 public:
  // Blanks around `name` are ignored, as reads ignore them.
  explicit FirstKeyLine(std::string_view name) : name_(Trim(name)) {}

  // Whether the key line named `key` is the one that answers: the first
  // that matches, and no line after it.
  bool Answers(std::string_view key) {
    if (answered_ || !NamesMatch(key, name_)) return false;
    answered_ = true;
    return true;
  }

 private:
  std::string_view name_;
  bool answered_ = false;
};

// `line` starts at its '['. A header names the text up to the line's last
// ']', trimmed; without a ']' after the '[' it is none. What follows that
// ']' is its tail, trimmed: reads drop it.
struct Header {
  std::string_view name;
  std::string_view tail;
};
std::optional<Header> ReadHeader(std::string_view line);

}  // namespace varnholt::profile
