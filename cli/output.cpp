// SPDX-License-Identifier: MIT
#include "output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace varnholt::cli {
namespace {

// Takes one byte, so 0x80 and up count as no control here: in UTF-8 they are parts of longer
// characters, which IsC1 judges whole.
constexpr bool IsControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7f;
}

// The code points that a terminal shows in other than one column.
struct WidthRange {
  char32_t first;
  char32_t last;
  std::size_t columns;
};
// Columns searches this table by halving, so the ranges must stand in ascending order and must not
// overlap.
constexpr WidthRange kWidths[] = {
#include "character_widths.inc"
};

// The columns of `character`: valid UTF-8, or a byte that Printable
// would have escaped.
std::size_t Columns(std::string_view character) {
  // A single byte is ASCII or stands alone as invalid, so the table is not asked.
  if (character.size() < 2) return 1;
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(character[i]) & 0xff; };
  // The shift leaves the lead byte's own bits: 0x1f for two bytes, 0x0f for three, 0x07 for four.
  // E4 B8 AD gives 4, then 0x138, then 0x4e2d.
  char32_t point = byte(0) & (0x7f >> character.size());
  for (std::size_t i = 1; i < character.size(); ++i) point = point << 6 | (byte(i) & 0x3f);
  // Finds the first range that starts after `point`; only the one before it can hold the point,
  // and line ends of that range are checked last.
  const auto* after = std::upper_bound(std::begin(kWidths), std::end(kWidths), point,
                                       [](char32_t p, const WidthRange& r) { return p < r.first; });
  if (after == std::begin(kWidths)) return 1;
  const WidthRange& range = *(after - 1);
  return point <= range.last ? range.columns : 1;
}

// The character at `at` of `printable`: its bytes.
std::string_view CharacterAt(std::string_view printable, std::size_t at) {
  // An invalid byte counts as a character of one byte, so that the loops over the text move on.
  // `at` must be below the size, since Utf8Length reads a first byte.
  return printable.substr(at, std::max<std::size_t>(Utf8Length(printable.substr(at)), 1));
}

// U+0080 to U+009F, the C1 controls, as `character`, a valid UTF-8
// character: they start terminal sequences as the C0 ones do.
bool IsC1(std::string_view character) {
  // The lead byte 0xc2 leaves the second byte equal to the code point, so C2 80 to C2 9F are the
  // whole range.
  return character.size() == 2 && static_cast<unsigned char>(character[0]) == 0xc2 &&
         static_cast<unsigned char>(character[1]) < 0xa0;
}

// U+202A to U+202E and U+2066 to U+2069, the bidirectional embeddings,
// overrides and isolates: they reorder the text after them on the line, so
// that a name could show as another, or push what follows it out of place.
bool IsBidiControl(std::string_view character) {
  // In UTF-8 the two groups are E2 80 AA to E2 80 AE and E2 81 A6 to E2 81 A9.
  if (character.size() != 3 || static_cast<unsigned char>(character[0]) != 0xe2) return false;
  const auto second = static_cast<unsigned char>(character[1]);
  const auto third = static_cast<unsigned char>(character[2]);
  return (second == 0x80 && third >= 0xaa && third <= 0xae) ||
         (second == 0x81 && third >= 0xa6 && third <= 0xa9);
}

std::string Hex(const char* format, unsigned value) {
  char out[8];
  std::snprintf(out, sizeof out, format, value);
  return out;
}

}  // namespace

// `text` must not be empty, as its first byte is read at once; the callers here ask only while
// bytes remain.
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // Only the second byte's range depends on the lead byte. E0 9F BF would be an overlong U+07FF,
  // so E0 needs at least A0; ED A0 80 would be the surrogate U+D800, so ED allows at most 9F.
  unsigned low = 0x80;
  unsigned high = 0xbf;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // The size is tested first, so that a character cut off by the end of the text gives 0 and no
  // byte past the end is read.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text.substr(i));
    const std::string_view character = text.substr(i, length);
    // A lone byte such as 0x9b starts a sequence on a terminal that takes it.
    if (length == 0 || IsControl(byte) || IsC1(character) || IsBidiControl(character)) {
      // Every byte of a refused character is escaped, not just the first: C2 9B becomes \xc2\x9b.
      for (std::size_t j = 0; j < std::max<std::size_t>(length, 1); ++j) {
        out += Hex("\\x%02x", static_cast<unsigned char>(text[i + j]));
      }
      i += std::max<std::size_t>(length, 1);
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::optional<std::string_view> SplitByCut(std::string_view text, std::size_t at) {
  // A cut at the end or past it takes nothing off, so it splits nothing.
  if (at >= text.size()) return std::nullopt;
  for (std::size_t i = 0; i < at;) {
    const std::size_t length = Utf8Length(text.substr(i));
    if (length == 0) {
      ++i;
    } else if (i + length > at) {
      // Returns only the part before the cut: for 61 C3 A9 cut after 2 bytes, that is C3. It is a
      // view into `text` and lives no longer than the bytes there.
      return text.substr(i, at - i);
    } else {
      i += length;
    }
  }
  return std::nullopt;
}

namespace {

// The bytes of `text` that Shown shows: at most kShownBytes, whole
// characters.
std::size_t ShownLength(std::string_view text) {
  // Past this test the text is longer than the limit, so the loop below returns before `end`
  // reaches the end of the text. With 511 ASCII bytes and then a character of two, `next` is 513
  // and 511 bytes are shown.
  if (text.size() <= kShownBytes) return text.size();
  std::size_t end = 0;
  for (;;) {
    const std::size_t next = end + std::max<std::size_t>(Utf8Length(text.substr(end)), 1);
    if (next > kShownBytes) return end;
    end = next;
  }
}

std::string LeftOut(std::string_view text, std::size_t shown) {
  if (shown == text.size()) return "";
  return "... (" + std::to_string(text.size() - shown) + " bytes more)";
}

}  // namespace

// The cut comes before the escaping, so both the limit and the count are in bytes of the original.
// The result can be longer, as one byte may become four characters.
std::string Shown(std::string_view text) {
  const std::size_t shown = ShownLength(text);
  return Printable(text.substr(0, shown)) + LeftOut(text, shown);
}

// The count stands after the closing quote, so that it does not read as part of the value.
std::string Quoted(std::string_view text, char quote) {
  const std::size_t shown = ShownLength(text);
  return quote + Printable(text.substr(0, shown)) + quote + LeftOut(text, shown);
}

std::size_t DisplayWidth(std::string_view printable) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < printable.size();) {
    const std::string_view character = CharacterAt(printable, at);
    width += Columns(character);
    at += character.size();
  }
  return width;
}

std::string FirstColumns(std::string_view printable, std::size_t columns) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < printable.size();) {
    const std::string_view character = CharacterAt(printable, at);
    width += Columns(character);
    // Tested after adding, so a mark of no width still passes when the columns are full. With 2
    // columns, "a" and then a wide character come to 3, and only "a" is kept.
    if (width > columns) return std::string(printable.substr(0, at));
    at += character.size();
  }
  return std::string(printable);
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size();) {
    // A run of printable ASCII goes as it is, at once.
    std::size_t plain = i;
    // Bytes from 0x80 up end the run whether char is signed or not: they are negative in the one
    // case and above 0x7f in the other.
    while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7f && text[plain] != '"' &&
           text[plain] != '\\') {
      ++plain;
    }
    out.append(text.substr(i, plain - i));
    i = plain;
    if (i == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text.substr(i));
    if (length == 0) {
      out += Hex("\\udc%02x", byte);
      ++i;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += text[i];
    } else if (IsControl(byte)) {
      out += Hex("\\u%04x", byte);
    } else if (IsC1(text.substr(i, length))) {
      out += Hex("\\u%04x", static_cast<unsigned char>(text[i + 1]));  // U+0080 is C2 80
    } else {
      // Bidirectional controls pass unchanged here, though Printable escapes them.
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out + "\"";
}

// The result holds `key` as a view, so the key's characters must outlive it.
KeyValue Integer(std::string_view key, int32_t value) {
  return {key, std::to_string(value), true};
}

// `value` must not be null, as a std::string is made from it.
KeyValue Text(std::string_view key, const char* value) {
  return {key, value, false};
}

std::string TextLines(const std::vector<KeyValue>& fields) {
  std::string out;
  for (const KeyValue& f : fields) {
    std::string label(f.key);
    // Pads to 20 columns, but keeps at least two blanks after a long key: one of 5 characters
    // fills 20, one of 19 takes 21.
    label.resize(std::max<std::size_t>(label.size() + 2, 20), ' ');
    out += "  " + label + Printable(f.text) + "\n";
  }
  return out;
}

// The other adding methods end here, which keeps the commas right. `json` goes in unchecked, and a
// name added twice appears twice.
JsonObject& JsonObject::Raw(std::string_view name, const std::string& json) {
  if (!members_.empty()) members_ += ",";
  members_ += JsonString(name) + ":" + json;
  return *this;
}

JsonObject& JsonObject::Add(const KeyValue& f) {
  return Raw(f.key, f.is_integer ? f.text : JsonString(f.text));
}

JsonObject& JsonObject::Add(const std::vector<KeyValue>& fields) {
  for (const KeyValue& f : fields) Add(f);
  return *this;
}

JsonObject& JsonObject::Flag(std::string_view name, bool value) {
  return Raw(name, value ? "true" : "false");
}

JsonObject& JsonObject::Number(std::string_view name, int64_t value) {
  return Raw(name, std::to_string(value));
}

JsonObject& JsonObject::String(std::string_view name, std::string_view text) {
  return Raw(name, JsonString(text));
}

JsonObject& JsonObject::Object(std::string_view name, const JsonObject& value) {
  return Raw(name, value.str());
}

// Leaves the object as it was: the opened list is only in the returned text, such as {"a":1,"b":[
// for a list b after one member.
std::string JsonObject::OpenList(std::string_view name) const {
  return "{" + members_ + (members_.empty() ? "" : ",") + JsonString(name) + ":[";
}

JsonObject& JsonObject::Null(std::string_view name) {
  return Raw(name, "null");
}

namespace {

// An errno value, or 0 while no write has failed. Later errors do not replace it.
int first_output_error = 0;
std::string stored;  // "FILE: what" of the last store

void KeepError() {
  if (first_output_error == 0) first_output_error = errno != 0 ? errno : EIO;
}

}  // namespace

void Print(std::string_view text) {
  // Cleared first, so that an error left by an earlier call is not taken for this write's.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) KeepError();
}

namespace {

// Prints `convert` of `text`, piece by piece.
template <typename Convert>
void PrintInPieces(std::string_view text, Convert convert) {
  constexpr std::size_t kPiece = 64 * 1024;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = begin;
    // The last character may take a piece up to three bytes past kPiece, as it is never split.
    while (end < text.size() && end - begin < kPiece) {
      end += std::max<std::size_t>(Utf8Length(text.substr(end)), 1);
    }
    Print(convert(text.substr(begin, end - begin)));
    begin = end;
  }
}

}  // namespace

void PrintPrintable(std::string_view text) {
  PrintInPieces(text, Printable);
}

// The pieces end where JsonString's steps end, so the output is that of
// one JsonString.
void PrintJsonString(std::string_view text) {
  Print("\"");
  PrintInPieces(text, [](std::string_view piece) {
    const std::string json = JsonString(piece);
    // Takes off the quotes that JsonString puts around each piece; the two for the whole are
    // printed outside, so an empty text still gives "".
    return json.substr(1, json.size() - 2);
  });
  Print("\"");
}

void Complain(std::string_view message) {
  // A line break in the message is escaped, so a complaint stays on one line. A zero byte is too,
  // so c_str() cuts nothing off.
  std::fprintf(stderr, "varnholt: %s\n", Printable(message).c_str());
}

void Stored(const std::string& file, const std::string& what) {
  stored = file + ": " + what + " stored";
}

void FlushOutput() {
  errno = 0;
  // Buffered output may fail only when flushed; ferror also tells of a write that failed before.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) KeepError();
}

std::optional<std::string> OutputFailure() {
  if (first_output_error == 0) return std::nullopt;
  const std::string reason = std::strerror(first_output_error);
  // The empty message differs from nullopt: the output still failed, but there is nothing to say.
  if (stored.empty()) return first_output_error == EPIPE ? "" : "standard output: " + reason;
  return stored + ", but the report could not be written: " + reason;
}

}  // namespace varnholt::cli
