/* SPDX-License-Identifier: MIT */
// How the host shows values: aligned text for people, with control bytes
// escaped, or JSON whose keys are the process file's own key names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt::cli {

// `text` with each control character (0x00 to 0x1f, 0x7f, and U+0080 to
// U+009F in UTF-8), each bidirectional override, embedding and isolate
// (U+202A to U+202E, U+2066 to U+2069) and each byte that is not part of
// valid UTF-8 written as \xNN byte by byte, so that a value cannot move the
// cursor, change the terminal or reorder the line it is shown on.
std::string Printable(std::string_view text);

// The bytes of a valid UTF-8 character that cutting `text` after its first
// `at` bytes splits in two, or nothing when the cut falls between
// characters.
std::optional<std::string_view> SplitByCut(std::string_view text, std::size_t at);

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
// Overlong forms, surrogates and code points past U+10FFFF are not valid.
std::size_t Utf8Length(std::string_view text);

// How much of a name or text a message shows: a file's names can be of any
// length, and a message holds each once, so the rest is counted, not shown.
inline constexpr std::size_t kShownBytes = 512;

// `text` made printable, cut after its first kShownBytes bytes (at the end
// of a character) with how many bytes were left out: "abc... (N bytes
// more)".
std::string Shown(std::string_view text);

// `text` made printable, in single quotes (or `quote`), cut as Shown cuts
// it: "'abc'... (N bytes more)".
std::string Quoted(std::string_view text, char quote = '\'');

// The columns that a terminal gives `printable` (an output of Printable):
// two for a wide or fullwidth character, none for a combining mark or a
// zero-width character, one for any other, so four for each escape.
std::size_t DisplayWidth(std::string_view printable);

// `printable` (an output of Printable) cut to the characters that fit in
// `columns` columns, as DisplayWidth counts them: a wide character that
// would take the last column and one more is left out, the combining
// marks of the last character that fits are kept.
std::string FirstColumns(std::string_view printable, std::size_t columns);

// A JSON string. Valid UTF-8 is kept as it is, but for the control
// characters (C0, DEL, C1), which are written as \u00NN; a byte that is not
// part of valid UTF-8 becomes \udcNN (NN its hex value), a lone surrogate
// that no valid UTF-8 can give, so every file byte can be told apart and
// recovered.
std::string JsonString(std::string_view text);

// One value of a record, under its key, as the command prints it.
struct KeyValue {
  std::string_view key;
  std::string text;  // the text, or the integer printed
  bool is_integer;
};

KeyValue Integer(std::string_view key, int32_t value);
KeyValue Text(std::string_view key, const char* value);

// "  KEY                 value" lines.
std::string TextLines(const std::vector<KeyValue>& fields);

// One JSON object, its members in the order they are added.
class JsonObject {
 public:
  JsonObject& Add(const KeyValue& field);
  JsonObject& Add(const std::vector<KeyValue>& fields);
  JsonObject& Flag(std::string_view name, bool value);
  JsonObject& Number(std::string_view name, int64_t value);
  JsonObject& String(std::string_view name, std::string_view text);
  JsonObject& Object(std::string_view name, const JsonObject& value);
  JsonObject& Null(std::string_view name);
  // A member whose value is JSON already.
  JsonObject& Raw(std::string_view name, const std::string& json);
  std::string str() const { return "{" + members_ + "}"; }
  // The object up to a last member `name`, a list whose items, each
  // preceded by "," but the first, and then "]" and the rest of the object
  // ("}" at least) are written after it: a list streamed as it is made.
  std::string OpenList(std::string_view name) const;

 private:
  std::string members_;
};

// Writes to standard output. A failed write shows when the command ends
// (see main), so that output to a full disk or a closed pipe exits 2.
void Print(std::string_view text);

// Print(Printable(text)) and Print(JsonString(text)), written in pieces
// that end between characters, so that a long text is never held escaped
// in full.
void PrintPrintable(std::string_view text);
void PrintJsonString(std::string_view text);

// "varnholt: " and `message` on standard error, made Printable, so that no
// file name or value in it reaches the terminal raw.
void Complain(std::string_view message);

// Says what a command has stored in `file`, so that a report that cannot be
// written still says that the file was changed.
void Stored(const std::string& file, const std::string& what);

// Flushes standard output; the first error of any write to it is kept.
void FlushOutput();

// After FlushOutput: nothing when standard output took every byte; else
// the message for standard error, which says what was stored, if anything.
// A reader that closed the pipe wanted no more, so when nothing was stored
// the message is empty: the command ends quietly.
std::optional<std::string> OutputFailure();

}  // namespace varnholt::cli
