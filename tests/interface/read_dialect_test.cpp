// SPDX-License-Identifier: MIT
// The header's account of how the readers read the file, one row a
// statement, through the nine functions: against the Linux engine and, under
// Wine, against the platform's own profile functions. The engine's rules in
// full are in engine/read_rules_test.cpp and the differential test.
#include <gtest/gtest.h>

#include <string>

#include "support/process_file_test.h"
#include "varnholt.h"

namespace varnholt::testing {
namespace {

using ReadDialect = ProcessFileTest;

TEST_F(ReadDialect, Texts) {
  const std::string v300(300, 'v');
  const struct {
    std::string module;  // the lines of module 0's section
    std::string name;    // what NAME reads as
  } cases[] = {
      // Names match without case, and lose their blanks.
      {"[0]\nname=n", "n"},
      {"[ 0\t]\n\vNaMe\f =n", "n"},
      // Values lose their blanks: space, tab, \v, \f, \x1a.
      {"[0]\nNAME= \t\v\fn m\x1a\f\v\t ", "n m"},
      // One pair of matching quotes goes, and only one.
      {"[0]\nNAME=\"n m\"", "n m"},
      {"[0]\nNAME='n'", "n"},
      {"[0]\nNAME=\"\"n\"\"", "\"n\""},
      {"[0]\nNAME=\"n'", "\"n'"},
      {"[0]\nNAME=\"n", "\"n"},
      // 259 bytes and a zero.
      {"[0]\nNAME=" + v300, v300.substr(0, 259)},
      {"[0]\nNAME=caf" + std::string(255, 'e') + "\xC3\xA9",
       "caf" + std::string(255, 'e') + "\xC3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.module));
    Use("[SYSTEM]\nINDEX=0\n" + c.module + "\n");
    ModuleInvariableInfo info = Patterned<ModuleInvariableInfo>();
    ASSERT_EQ(GetModuleInvariableInfo(0, &info), 1);
    EXPECT_EQ(std::string(info.NAME), c.name);
  }
}

// A quoted value whose inside just fills the width (259 bytes of a text, 29
// characters of an integer) is where the platform's own functions read one
// byte less; the Linux engine reads the whole width.
TEST_F(ReadDialect, QuotedValuesAtTheCut) {
#ifdef _WIN32
  constexpr std::size_t kFilled = 1;
#else
  constexpr std::size_t kFilled = 0;
#endif
  const struct {
    std::size_t inside;
    std::size_t name_length;
    int32_t timeout;
  } cases[] = {
      {258, 258, 7},
      {259, 259 - kFilled, kFilled ? 0 : 7},
      {260, 259, 0},
      {300, 259, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inside);
    // The integer's inside is 230 shorter: 29 characters at 259.
    Use("[0]\nNAME=\"" + std::string(c.inside, 'q') + "\"\nTIMEOUT=\"" +
        std::string(c.inside - 231, '0') + "7\"\n");
    ModuleInvariableInfo info = Patterned<ModuleInvariableInfo>();
    ASSERT_EQ(GetModuleInvariableInfo(0, &info), 1);
    EXPECT_EQ(std::string(info.NAME), std::string(c.name_length, 'q'));
    EXPECT_EQ(info.TIMEOUT, c.timeout);
  }
}

TEST_F(ReadDialect, Integers) {
  const struct {
    std::string value;  // as written after "TIMEOUT="
    int32_t reads_as;
  } cases[] = {
      {"42", 42},
      {"\"42\"", 42},
      // 29 characters, after the quotes are dropped.
      {std::string(28, '0') + "7", 7},
      {std::string(29, '0') + "7", 0},
      // 0x01 to 0x20 are skipped at the start, and nothing else.
      {"\"\x01-5\"", -5},
      {"\" \x1f+5\"", 5},
      {"!5", 0},
      // Prefixes in lower case only, digits up to the first other character.
      {"0x1F", 31},
      {"0o17", 15},
      {"0b101", 5},
      {"-0x10", -16},
      {"010", 10},
      {"0X10", 0},
      {"12abc", 12},
      // Modulo 2^32.
      {"4294967297", 1},
      {"2147483648", -2147483648},
      {"-2147483649", 2147483647},
      // Anything else, and the empty value.
      {"-", 0},
      {"abc", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    Use("[0]\nTIMEOUT=" + c.value + "\n");
    ModuleInvariableInfo info = Patterned<ModuleInvariableInfo>();
    ASSERT_EQ(GetModuleInvariableInfo(0, &info), 1);
    EXPECT_EQ(info.TIMEOUT, c.reads_as);
  }
}

}  // namespace
}  // namespace varnholt::testing
