// SPDX-License-Identifier: MIT
// Reading a module's fixed description into its record.
#include <gtest/gtest.h>

#include <cstring>

#include "support/process_file_test.h"
#include "varnholt.h"

namespace varnholt::testing {
namespace {

// The tests bind a process file given as text, read one numbered section into a record and compare
// its fields with the keys. This shared text has a full section 3, which INDEX also names, and an
// empty section 4 for what absent keys give. It also holds two decoys: LOGFILE under SYSTEM and
// LOG_FILE under section 3, each a key that belongs to the other kind of record.
constexpr char kFullModule[] =
    "[SYSTEM]\r\nINDEX=3\r\nLOGFILE=not-for-the-run\r\n"
    "[3]\r\nGROUP=Base\r\nNAME=Runtime\r\nID=17\r\nHARDID=PCI\\VEN_8086\r\n"
    "DESCRIPTION=C runtime\r\nEXEPATH=C:\\setup\\rt.exe\r\nPACKETNAME=rt.cab\r\n"
    "PACKETPATH=D:\\packets\r\nTYPE=EXE\r\nTIMEOUT=600\r\nFIRST_TIMEOUT=900\r\n"
    "RESULTVALUE=-3\r\nLOGFILE=C:\\logs\\rt.log\r\nVERSION=2\r\n"
    "COMMANDLINE=/quiet /norestart\r\nSELECTPATH=C:\\select\r\nLOG_FILE=not-for-modules\r\n"
    "[4]\r\n";

using ModuleDescription = ProcessFileTest;

TEST_F(ModuleDescription, FillsEveryFieldFromItsKey) {
  Use(kFullModule);
  // The record starts out filled with a nonzero pattern, so a field the call fails to set can't
  // pass for an empty text or a zero.
  ModuleInvariableInfo info = Patterned<ModuleInvariableInfo>();
  ASSERT_EQ(GetModuleInvariableInfo(3, &info), 1);
  EXPECT_STREQ(info.GROUP, "Base");
  EXPECT_STREQ(info.NAME, "Runtime");
  EXPECT_EQ(info.ID, 17);
  EXPECT_STREQ(info.HARDID, "PCI\\VEN_8086");
  EXPECT_STREQ(info.DESCRIPTION, "C runtime");
  EXPECT_STREQ(info.EXEPATH, "C:\\setup\\rt.exe");
  EXPECT_STREQ(info.PACKETNAME, "rt.cab");
  EXPECT_STREQ(info.PACKETPATH, "D:\\packets");
  EXPECT_STREQ(info.TYPE, "EXE");
  EXPECT_EQ(info.TIMEOUT, 600);
  EXPECT_EQ(info.FIRST_TIMEOUT, 900);
  EXPECT_EQ(info.RESULTVALUE, -3);
  // This fails if the text is taken from the SYSTEM section or from the LOG_FILE key, as both hold
  // other values.
  EXPECT_STREQ(info.LOGFILE, "C:\\logs\\rt.log");
  EXPECT_EQ(info.VERSION, 2);
  EXPECT_STREQ(info.COMMANDLINE, "/quiet /norestart");
  EXPECT_STREQ(info.SELECTPATH, "C:\\select");
}

TEST_F(ModuleDescription, RefillFromAnEmptySectionLeavesOnlyDefaults) {
  Use(kFullModule);
  ModuleInvariableInfo info = Patterned<ModuleInvariableInfo>();
  ASSERT_EQ(GetModuleInvariableInfo(3, &info), 1);
  // The record is deliberately not reset between the calls: a field that an absent key left alone
  // would still hold its value from section 3.
  ASSERT_EQ(GetModuleInvariableInfo(4, &info), 1);
  for (const char* text :
       {info.GROUP, info.NAME, info.HARDID, info.DESCRIPTION, info.EXEPATH, info.PACKETNAME,
        info.PACKETPATH, info.TYPE, info.LOGFILE, info.COMMANDLINE, info.SELECTPATH}) {
    EXPECT_STREQ(text, "");
  }
  for (const int32_t value :
       {info.ID, info.TIMEOUT, info.FIRST_TIMEOUT, info.RESULTVALUE, info.VERSION}) {
    EXPECT_EQ(value, 0);
  }
#ifndef _WIN32
  // Bytes after a text's zero stay as they were (the platform's own
  // functions promise nothing there, so this is the engine's behaviour).
  EXPECT_EQ(info.NAME[1], 'u') << "left from \"Runtime\"";
  // "Runtime" and its zero took bytes 0 to 7, and the empty text then replaced only byte 0, so
  // this far byte still holds the starting pattern.
  EXPECT_EQ(info.NAME[259], 0x5A);
#endif
}

TEST_F(ModuleDescription, CurrentModuleIsTheOneIndexNames) {
  Use(kFullModule);
  ModuleInvariableInfo by_index = Patterned<ModuleInvariableInfo>();
  ModuleInvariableInfo current = Patterned<ModuleInvariableInfo>();
  ASSERT_EQ(GetModuleInvariableInfo(3, &by_index), 1);
  ASSERT_EQ(GetCurrentModuleInvariableInfo(&current), 1);
  // Comparing whole records also covers the bytes behind each text's zero. They match only because
  // both records began with the same pattern and then took the same writes.
  EXPECT_EQ(std::memcmp(&by_index, &current, sizeof current), 0);
}

TEST_F(ModuleDescription, SectionsAreNamedByTheIndexAsPrinted) {
  // Negative numbers are section names like others: -2 is looked up as "[-2]". There is no INDEX
  // here, since each call passes its own.
  Use("[SYSTEM]\r\nCOUNT=1\r\n[-2]\r\nNAME=minus two\r\n[-1]\r\nNAME=minus one\r\n"
      "[5]\r\nNAME=five\r\nTIMEOUT=12abc\r\n");
  ModuleInvariableInfo info = Patterned<ModuleInvariableInfo>();
  ASSERT_EQ(GetModuleInvariableInfo(-2, &info), 1);
  EXPECT_STREQ(info.NAME, "minus two");
  ASSERT_EQ(GetModuleInvariableInfo(-1, &info), 1);
  EXPECT_STREQ(info.NAME, "minus one");
  ASSERT_EQ(GetModuleInvariableInfo(5, &info), 1);
  EXPECT_STREQ(info.NAME, "five");
  EXPECT_EQ(info.TIMEOUT, 12) << "a number is read up to its first other character";
  EXPECT_STREQ(info.GROUP, "");
}

TEST_F(ModuleDescription, LongTextsAreCutTo259Characters) {
  // At 300 characters the name is well past the limit. The 259 that are kept must be its
  // beginning, and with the closing zero they take 260 bytes.
  const std::string long_name(300, 'n');
  Use("[0]\r\nNAME=" + long_name + "\r\n");
  ModuleInvariableInfo info = Patterned<ModuleInvariableInfo>();
  ASSERT_EQ(GetModuleInvariableInfo(0, &info), 1);
  EXPECT_EQ(std::string(info.NAME), long_name.substr(0, 259));
}

}  // namespace
}  // namespace varnholt::testing
