// SPDX-License-Identifier: MIT
// How the engine reads profile text: the rules of the platform's profile
// functions, case by case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "profile/linux/system_calls.h"
#include "profile/profile.h"
#include "support/fault_injection.h"
#include "support/temp_dir.h"

namespace varnholt::profile {
namespace {

using varnholt::testing::TempDir;
using varnholt::testing::WriteFile;

std::string Text(const std::string& path, const char* section, const char* key,
                 std::size_t size = 260) {
  std::string out(size, '\x7f');
  ReadText(section, key, out.data(), size, path.c_str());
  return std::string(out.c_str());
}

TEST(ReadRules, Texts) {
  const std::string v300(300, 'v');
  const std::string q259 = "\"" + std::string(259, 'q') + "\"";
  const struct {
    std::string file;
    const char* section;
    const char* key;
    std::string expected;
  } cases[] = {
      {"[S]\nK=v\n", "S", "K", "v"},
      {"[s]\nk=v\n", "S", "K", "v"},
      {"[ T ]\nK=v", "T", "K", "v"},
      {"[B];c\nK=v", "B", "K", "v"},
      {"[SYSTEM] ;c]\nK=v", "SYSTEM] ;c", "K", "v"},
      {"[SYSTEM] ;c]\nK=v", "SYSTEM", "K", ""},
      {"[\vS]\nK=v", "S", "K", "v"},
      {"  [S]\nK=v", "S", "K", "v"},
      {"[S\nK=v\n[T]\nK=t", "S", "K", ""},
      {"x=[S]\nK=v", "S", "K", ""},
      // The empty name is the section of "[]"; what stands before the
      // first header is in no section.
      {"K=top\n[S]\nK=v", "", "K", ""},
      {"K=top\n[S]\nK=v\n[]\nK=e", "", "K", "e"},
      {"K=top\n[ \t]\nK=e", "", "K", "e"},
      {"[S]\nK=v", " s\t", " K ", "v"},
      {"[S]\n  w  =  1 2  \n", "S", "w", "1 2"},
      {"[S]\nK=x ; y", "S", "K", "x ; y"},
      {"[S]\nK=\"x\"", "S", "K", "x"},
      {"[S]\nK='x'", "S", "K", "x"},
      {"[S]\nK=  \"x\"  ", "S", "K", "x"},
      {"[S]\nK=\"\"x\"\"", "S", "K", "\"x\""},
      {"[S]\nK=\"a", "S", "K", "\"a"},
      {"[S]\nK=\"a'", "S", "K", "\"a'"},
      {"[S]\nK=\"", "S", "K", "\""},
      {"[S]\n;K=c\nK=v", "S", "K", "v"},
      {"[S]\n  ;K=c\nK=v", "S", "K", "v"},
      {"[S]\nK\nK=x", "S", "K", ""},
      {"[S]\nK=1\nK=2", "S", "K", "1"},
      {"[S]\nA=1\n[T]\n[S]\nK=2", "S", "K", ""},
      {"[S]\r\nK=v\r\n", "S", "K", "v"},
      {"[S]\rK=v\r", "S", "K", "v"},
      {"\xEF\xBB\xBF[S]\nK=caf\xC3\xA9", "S", "K", "caf\xC3\xA9"},
      {"[S]\nHOTKEY=\x0bvt\x0b", "S", "HOTKEY", "vt"},
      {"[S]\nNAME\x0c=n\x1a", "S", "NAME", "n"},
      {"[S]\nK=", "S", "K", ""},
      {"[S]\nK=v", "S", "X", ""},
      {"[S]\nK=v", "T", "K", ""},
      {"[S]\nK=" + v300, "S", "K", v300.substr(0, 259)},
      // The platform cuts this one to 258; there is no reason to.
      {"[S]\nK=" + q259, "S", "K", std::string(259, 'q')},
  };
  const TempDir dir;
  const std::string path = dir.File("t.ini");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << ::testing::PrintToString(c.file) << " [" << c.section << "] " << c.key);
    WriteFile(path, c.file);
    EXPECT_EQ(Text(path, c.section, c.key), c.expected);
  }
  WriteFile(path, "[S]\nK=vvvvvv\n");
  EXPECT_EQ(Text(path, "S", "K", 4), "vvv") << "cut to the buffer, with its zero byte";
  EXPECT_EQ(Text(dir.File("missing.ini"), "S", "K"), "");
  EXPECT_EQ(Text("", "S", "K"), "");
}

TEST(ReadRules, Integers) {
  const struct {
    std::string value;
    int32_t expected;
  } cases[] = {
      {"42", 42},
      {"\"42\"", 42},
      {"+5", 5},
      {"12abc", 12},
      {"1e3", 1},
      {"3 4", 3},
      {"  -3x", -3},
      {"010", 10},
      {"-", 0},
      {"- 5", 0},
      {"--3", 0},
      {"abc", 0},
      {"0x10", 16},
      {"0xfF", 255},
      {"0b101", 5},
      {"0o17", 15},
      {"-0x10", -16},
      {"0X10", 0},
      {"0x", 0},
      {"2147483648", -2147483648},
      {"99999999999", 1215752191},
      {"-2147483649", 2147483647},
      {std::string(30, '0') + "7", 0},
      {std::string(28, '0') + "7", 7},
      {"\"" + std::string(28, '0') + "7\"", 7},
      {"\x01"
       "5",
       5},
      {"\"\x0c"
       "7\"",
       7},
      {"", -9},
      {"\"\"", -9},
  };
  const TempDir dir;
  const std::string path = dir.File("t.ini");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    WriteFile(path, "[S]\r\nV=" + c.value + "\r\nNOVALUE\r\n");
    EXPECT_EQ(ReadInt("S", "V", -9, path.c_str()), c.expected);
  }
  for (const int32_t fallback : {-1, 0}) {
    EXPECT_EQ(ReadInt("S", "MISSING", fallback, path.c_str()), fallback);
    EXPECT_EQ(ReadInt("S", "NOVALUE", fallback, path.c_str()), fallback);
    EXPECT_EQ(ReadInt("T", "V", fallback, path.c_str()), fallback);
    EXPECT_EQ(ReadInt("S", "V", fallback, dir.File("missing.ini").c_str()), fallback);
  }
}

// The file is read in pieces (16 KiB twice, then 256 KiB at a time); a line
// cut by a piece's end must read whole.
TEST(ReadRules, LinesAcrossChunkBoundaries) {
  const TempDir dir;
  const std::string path = dir.File("t.ini");
  constexpr std::size_t kKiB = 1024;
  for (const std::size_t chunk_end : {16 * kKiB, 32 * kKiB, 288 * kKiB, 544 * kKiB}) {
    for (std::size_t shift = 0; shift < 24; ++shift) {
      for (const char* line_break : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(::testing::Message() << "chunk end " << chunk_end << ", shift " << shift
                                          << ", break " << ::testing::PrintToString(line_break));
        std::string text = "[F]\n";
        while (text.size() < chunk_end - 12 + shift) text += "A=filler\n";
        text.resize(chunk_end - 12 + shift);
        text += std::string(line_break) + "[S]" + line_break + "K=value" + line_break;
        WriteFile(path, text);
        EXPECT_EQ(Text(path, "S", "K"), "value");
      }
    }
  }
}

// The first read asks for the size fstat gives and a byte more, so that a
// file that fits shows its end at once; a large file is read only as far as
// the key.
TEST(ReadRules, OneReadForAFileThatFitsOrAKeyNearTheTop) {
  const TempDir dir;
  const std::string path = dir.File("t.ini");
  std::string text = "[S]\r\nK=top\r\n";
  while (text.size() < 7000) text += "[F]\r\nFILLER=some value of a module\r\n";
  WriteFile(path, text + "[E]\r\nK=end\r\n");
  for (const char* section : {"S", "E", "MISSING"}) {
    SCOPED_TRACE(section);
    const varnholt::testing::FaultInjection counting;
    Text(path, section, "K");
    EXPECT_EQ(counting.calls(varnholt::testing::Call::read), 1);
  }
  while (text.size() < (4u << 20)) text += "[F]\r\nFILLER=some value of a module\r\n";
  WriteFile(path, text);
  const varnholt::testing::FaultInjection counting;
  EXPECT_EQ(Text(path, "S", "K"), "top");
  EXPECT_EQ(counting.calls(varnholt::testing::Call::read), 1);
}

// What the stand-ins of fstat and read below tell the reader.
off_t (*told_size)(off_t real) = nullptr;
size_t read_at_most = 0;  // 0 for no limit

// Puts the real system calls back when it goes.
struct RealCallsAfter {
  ~RealCallsAfter() { Sys() = RealSystemCalls(); }
};

// The size fstat gives is only a hint: the file may have grown or shrunk
// since, and some special files say they are empty. Reads may give less
// than they were asked for. Every key still reads as it stands. (A read
// that gives less than asked and stops just at the size fstat gave is the
// end, so a file that grew since is read in full pieces here.)
TEST(ReadRules, WhateverFstatAndReadSay) {
  const struct {
    const char* name;
    off_t (*size)(off_t real);
    std::vector<size_t> reads_of_at_most;  // 0: as much as asked for
  } cases[] = {
      {"as it is", [](off_t real) { return real; }, {0, 1, 5000}},
      {"empty", [](off_t) { return off_t{0}; }, {0, 1, 5000}},
      {"half", [](off_t real) { return real / 2; }, {0}},
      {"twice", [](off_t real) { return real * 2; }, {0, 1, 5000}},
      {"a byte short", [](off_t real) { return real - 1; }, {0}},
  };
  const TempDir dir;
  const std::string path = dir.File("t.ini");
  std::string text = "\xEF\xBB\xBF[S]\nK=top\n";
  while (text.size() < 70000) text += "[F]\nFILLER=some value of a module\n";
  text += "[L]\nLONG=" + std::string(150000, 'x') + "\nK=after the long line\n[E]\nK=end";
  WriteFile(path, text);
  const RealCallsAfter restore;
  Sys().fstat = [](int fd, struct stat* status) {
    const int result = RealSystemCalls().fstat(fd, status);
    status->st_size = told_size(status->st_size);
    return result;
  };
  Sys().read = [](int fd, void* buffer, size_t wanted) {
    return RealSystemCalls().read(fd, buffer,
                                  read_at_most > 0 ? std::min(wanted, read_at_most) : wanted);
  };
  for (const auto& c : cases) {
    for (const size_t most : c.reads_of_at_most) {
      SCOPED_TRACE(::testing::Message() << "size " << c.name << ", reads of at most " << most);
      told_size = c.size;
      read_at_most = most;
      EXPECT_EQ(Text(path, "S", "K"), "top");
      EXPECT_EQ(Text(path, "L", "K"), "after the long line");
      EXPECT_EQ(Text(path, "E", "K"), "end");
      EXPECT_EQ(Text(path, "E", "MISSING"), "");
    }
  }
}

// Nothing is cached: a rewrite of the same size that puts the old
// modification time back is still seen.
TEST(ReadRules, EveryReadSeesTheFileAsItIsNow) {
  const TempDir dir;
  const std::string path = dir.File("t.ini");
  WriteFile(path, "[S]\r\nK=1\r\nT=aaa\r\n");
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  EXPECT_EQ(ReadInt("S", "K", -1, path.c_str()), 1);
  EXPECT_EQ(Text(path, "S", "T"), "aaa");

  WriteFile(path, "[S]\r\nK=2\r\nT=bbb\r\n");
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(ReadInt("S", "K", -1, path.c_str()), 2);
  EXPECT_EQ(Text(path, "S", "T"), "bbb");
}

}  // namespace
}  // namespace varnholt::profile
