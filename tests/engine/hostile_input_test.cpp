// SPDX-License-Identifier: MIT
// Damaged and strange files read without fault, as far as they make sense.
#include <gtest/gtest.h>

#include <random>

#include "profile/profile.h"
#include "support/temp_dir.h"

namespace varnholt::profile {
namespace {

using varnholt::testing::ReadFile;
using varnholt::testing::TempDir;
using varnholt::testing::WriteFile;

std::string Junk(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

TEST(HostileInput, ReadsAndWritesWithoutFault) {
  const std::string mb_line(1 << 20, 'x');
  const struct {
    const char* name;
    std::string file;
    std::string expected;  // what K of [S] reads as
  } cases[] = {
      {"binary junk", Junk(200000, 1), ""},
      {"junk around a section", Junk(70000, 2) + "\n[S]\nK=v\n" + Junk(70000, 3), "v"},
      {"NUL bytes", std::string("[S]\nK=a\0b\n\0\0[T]\0", 16), "a"},
      {"a 1 MB line", "[S]\nL=" + mb_line + "\nK=v", "v"},
      {"a 1 MB value", "[S]\nK=" + mb_line, mb_line.substr(0, 259)},
      {"no line breaks", std::string(300000, '['), ""},
      {"only CR", "[A]\rX=1\r[S]\rK=v\r", "v"},
      {"no final newline", "[S]\r\nK=v", "v"},
  };
  const TempDir dir;
  const std::string path = dir.File("t.ini");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, c.file);
    char text[260];
    ReadText("S", "K", text, sizeof text, path.c_str());
    EXPECT_EQ(std::string(text), c.expected);
    // A text that is no number reads as 0; a missing one as the fallback.
    EXPECT_EQ(ReadInt("S", "K", -1, path.c_str()), c.expected.empty() ? -1 : 0);
    // A write edits one value and keeps every other byte, junk included.
    ASSERT_TRUE(WriteText("S", "NEW", "1", path.c_str()));
    EXPECT_EQ(ReadInt("S", "NEW", 0, path.c_str()), 1);
    ReadText("S", "K", text, sizeof text, path.c_str());
    EXPECT_EQ(std::string(text), c.expected);
    EXPECT_GE(ReadFile(path).size(), c.file.size());
  }
}

// A file of 100 MB, with the section sought at its end: read in bounded
// chunks, and written whole.
TEST(HostileInput, AHundredMegabyteFile) {
  const TempDir dir;
  const std::string path = dir.File("big.ini");
  std::string text = "[SYSTEM]\r\nINDEX=0\r\n";
  const std::string section = "[filler]\r\nKEY=some value that is not looked at\r\n";
  text.reserve(100u << 20);
  while (text.size() < (100u << 20)) text += section;
  text += "[S]\r\nK=found\r\n";
  WriteFile(path, text);
  char value[260];
  ReadText("S", "K", value, sizeof value, path.c_str());
  EXPECT_STREQ(value, "found");
  ASSERT_TRUE(WriteText("S", "K", "1", path.c_str()));
  EXPECT_EQ(ReadInt("S", "K", 0, path.c_str()), 1);
  EXPECT_EQ(ReadInt("SYSTEM", "INDEX", -1, path.c_str()), 0);
}

}  // namespace
}  // namespace varnholt::profile
