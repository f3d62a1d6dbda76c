// SPDX-License-Identifier: MIT
// The text layer's rules on text held in memory, case by case: which
// section and which line of a key answer, as the scanner finds them (fed
// whole and line by line) and as the outline finds them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "profile/text/lines.h"
#include "profile/text/lookup.h"
#include "profile/text/outline.h"

namespace varnholt::profile {
namespace {

struct Found {
  bool section = false;
  bool key = false;
  std::optional<std::string> value;  // as written; none for a line without '='
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << "{section " << f.section << ", key " << f.key << ", value "
             << (f.value ? "\"" + *f.value + "\"" : "none") << "}";
}

// The scanner's answer, given the text after its byte-order mark whole or
// one line at a time.
Found Scanned(std::string_view text, std::string_view section, std::string_view key,
              bool by_lines) {
  const std::size_t start = ByteOrderMarkLength(text);
  Lookup lookup(section, key);
  for (std::size_t pos = start; pos < text.size();) {
    const std::size_t end = by_lines ? SkipLineBreak(text, FindLineBreak(text, pos)) : text.size();
    if (lookup.Scan(text.substr(pos, end - pos), pos)) break;
    pos = end;
  }
  const KeyLocation& at = lookup.location();
  Found found{at.section_found, at.key_found, std::nullopt};
  if (at.has_value) {
    found.value = std::string(text.substr(at.value_begin, at.value_end - at.value_begin));
  }
  return found;
}

Found Outlined(std::string_view text, std::string_view section, std::string_view key) {
  const Outline outline(text);
  const OutlineSection* in = outline.Find(section);
  if (in == nullptr) return {};
  const std::optional<OutlineKey> line = outline.FindKey(*in, key);
  if (!line) return {true, false, std::nullopt};
  return {true, true, line->has_value ? std::optional(std::string(line->value)) : std::nullopt};
}

TEST(TextRules, TheFirstSectionAndTheFirstLineOfAKeyAnswer) {
  const struct {
    std::string text;
    const char* section;
    const char* key;
    Found expected;
  } cases[] = {
      {"[S]\nK=v\n", "S", "K", {true, true, "v"}},
      {"[s]\nk=v\n", "S", "K", {true, true, "v"}},
      {"[S]\nK=v", " s\t", " K ", {true, true, "v"}},
      {"[S]\nK=1\nK=2", "S", "K", {true, true, "1"}},
      {"[S]\nk=1\nK=2", "S", "K", {true, true, "1"}},
      {"[S]\nK\nK=x", "S", "K", {true, true, std::nullopt}},
      {"[S]\nK=1\n[S]\nK=2", "S", "K", {true, true, "1"}},
      {"[S]\nA=1\n[S]\nK=2", "S", "K", {true, false, std::nullopt}},
      {"[S]\nA=1\n[T]\nK=2", "S", "K", {true, false, std::nullopt}},
      {"[S]\n;K=c\n\nK=v", "S", "K", {true, true, "v"}},
      {"[S]\n  w  =  \"1 2\"  \n", "S", "w", {true, true, "\"1 2\""}},
      {"[S] ;c]\nK=v", "S] ;c", "K", {true, true, "v"}},
      {"[S\nK=v\n[T]\nK=t", "S", "K", {false, false, std::nullopt}},
      {"[T]\n[S\nK=v", "T", "K", {true, true, "v"}},
      {"K=top\n[S]\nK=v", "", "K", {false, false, std::nullopt}},
      {"K=top\n[ ]\nK=e", "", "K", {true, true, "e"}},
      {"x=[S]\nK=v", "S", "K", {false, false, std::nullopt}},
      {"[S]\r\nK=v\r\nL=w", "S", "L", {true, true, "w"}},
      {"[S]\rK=v\rL=w", "S", "L", {true, true, "w"}},
      {"\xEF\xBB\xBF[S]\nK=v", "S", "K", {true, true, "v"}},
      {"[S]\nK=v", "S", "X", {true, false, std::nullopt}},
      {std::string("\xFF\xFE[\0S\0]\0K\0=\0v\0", 14), "S", "K", {false, false, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text) + " [" + c.section + "] " + c.key);
    // A UTF-16 file is refused before the scanner sees it.
    if (!IsUtf16(c.text)) {
      EXPECT_EQ(Scanned(c.text, c.section, c.key, false), c.expected);
      EXPECT_EQ(Scanned(c.text, c.section, c.key, true), c.expected);
    }
    EXPECT_EQ(Outlined(c.text, c.section, c.key), c.expected);
  }
}

// The walks that go on past the answer (one walk for many keys) rely on it.
TEST(TextRules, OnlyTheFirstKeyLineOfANameAnswers) {
  FirstKeyLine first(" k\t");
  EXPECT_FALSE(first.Answers("A"));
  EXPECT_TRUE(first.Answers("K"));
  EXPECT_FALSE(first.Answers("k"));
  EXPECT_FALSE(first.Answers("K"));
}

TEST(TextRules, LinesReadAsHeadersKeysCommentsOrNothing) {
  using Kind = Line::Kind;
  const struct {
    const char* line;
    Kind kind;
    const char* name;
    bool has_value;
    const char* value;  // of a header: its tail
  } cases[] = {
      {"", Kind::kBlank, "", false, ""},
      {" \t\v\f\x1a", Kind::kBlank, "", false, ""},
      {"  ; [S] K=v", Kind::kComment, "", false, ""},
      {" [ S ] tail ", Kind::kHeader, "S", false, "tail"},
      {"[a]b]", Kind::kHeader, "a]b", false, ""},
      {"[0]NAME=x", Kind::kHeader, "0", false, "NAME=x"},
      {"[]", Kind::kHeader, "", false, ""},
      {"[S", Kind::kUnclosedHeader, "", false, ""},
      {" K = a=b ", Kind::kKey, "K", true, "a=b"},
      {"K=", Kind::kKey, "K", true, ""},
      {"K ;x", Kind::kKey, "K ;x", false, ""},
      {"=v", Kind::kKey, "", true, "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.line)));
    const Line line = ReadLine(c.line);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.name, c.name);
    EXPECT_EQ(line.has_value, c.has_value);
    EXPECT_EQ(line.kind == Kind::kHeader ? line.tail : line.value, c.value);
  }
}

}  // namespace
}  // namespace varnholt::profile
