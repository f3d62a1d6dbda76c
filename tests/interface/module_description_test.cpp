// Reading a module's fixed description into its record.
#include <gtest/gtest.h>

#include <cstring>

#include "support/process_file_test.h"
#include "varnholt.h"

namespace varnholt::testing {
namespace {

constexpr char kFullModule[] =
    "[SYSTEM]\r\nINDEX=3\r\nLOGFILE=not-for-the-run\r\n"
    "[3]\r\nGROUP=Base\r\nNAME=Runtime\r\nID=17\r\nHARDID=PCI\\VEN_8086\r\n"
    "DESCRIPTION=C runtime\r\nEXEPATH=C:\\setup\\rt.exe\r\nPACKETNAME=rt.cab\r\n"
    "PACKETPATH=D:\\packets\r\nTYPE=EXE\r\nTIMEOUT=600\r\nFIRST_TIMEOUT=900\r\n"
    "RESULTVALUE=-3\r\nLOGFILE=C:\\logs\\rt.log\r\nVERSION=2\r\n"
    "COMMANDLINE=/quiet /norestart\r\nSELECTPATH=C:\\select\r\nLOG_FILE=not-for-modules\r\n"
    "[4]\r\n";

using ModuleDescription = ProcessFileTest;

ModuleInvariableInfo Patterned() {
  ModuleInvariableInfo info;
  std::memset(&info, 0x5A, sizeof info);
  return info;
}

TEST_F(ModuleDescription, FillsEveryFieldFromItsKey) {
  Use(kFullModule);
  ModuleInvariableInfo info = Patterned();
  ASSERT_EQ(GetModuleInvariableInfo(3, &info), 1);
  EXPECT_STREQ(info.Group, "Base");
  EXPECT_STREQ(info.Name, "Runtime");
  EXPECT_EQ(info.Id, 17);
  EXPECT_STREQ(info.HardId, "PCI\\VEN_8086");
  EXPECT_STREQ(info.Description, "C runtime");
  EXPECT_STREQ(info.ExePath, "C:\\setup\\rt.exe");
  EXPECT_STREQ(info.PacketName, "rt.cab");
  EXPECT_STREQ(info.PacketPath, "D:\\packets");
  EXPECT_STREQ(info.Type, "EXE");
  EXPECT_EQ(info.Timeout, 600);
  EXPECT_EQ(info.FirstTimeout, 900);
  EXPECT_EQ(info.ResultValue, -3);
  EXPECT_STREQ(info.LogFile, "C:\\logs\\rt.log");
  EXPECT_EQ(info.Version, 2);
  EXPECT_STREQ(info.CommandLine, "/quiet /norestart");
  EXPECT_STREQ(info.SelectPath, "C:\\select");
}

TEST_F(ModuleDescription, RefillFromAnEmptySectionLeavesOnlyDefaults) {
  Use(kFullModule);
  ModuleInvariableInfo info = Patterned();
  ASSERT_EQ(GetModuleInvariableInfo(3, &info), 1);
  ASSERT_EQ(GetModuleInvariableInfo(4, &info), 1);
  for (const char* text :
       {info.Group, info.Name, info.HardId, info.Description, info.ExePath, info.PacketName,
        info.PacketPath, info.Type, info.LogFile, info.CommandLine, info.SelectPath}) {
    EXPECT_STREQ(text, "");
  }
  for (const int32_t value :
       {info.Id, info.Timeout, info.FirstTimeout, info.ResultValue, info.Version}) {
    EXPECT_EQ(value, 0);
  }
#ifndef _WIN32
  // Bytes after a text's zero stay as they were (the platform's own
  // functions promise nothing there, so this is the engine's behaviour).
  EXPECT_EQ(info.Name[1], 'u') << "left from \"Runtime\"";
  EXPECT_EQ(info.Name[259], 0x5A);
#endif
}

TEST_F(ModuleDescription, CurrentModuleIsTheOneIndexNames) {
  Use(kFullModule);
  ModuleInvariableInfo by_index = Patterned();
  ModuleInvariableInfo current = Patterned();
  ASSERT_EQ(GetModuleInvariableInfo(3, &by_index), 1);
  ASSERT_EQ(GetCurrentModuleInvariableInfo(&current), 1);
  EXPECT_EQ(std::memcmp(&by_index, &current, sizeof current), 0);
}

TEST_F(ModuleDescription, SectionsAreNamedByTheIndexAsPrinted) {
  Use("[SYSTEM]\r\nCOUNT=1\r\n[-2]\r\nNAME=minus two\r\n[-1]\r\nNAME=minus one\r\n"
      "[5]\r\nNAME=five\r\nTIMEOUT=12abc\r\n");
  ModuleInvariableInfo info = Patterned();
  ASSERT_EQ(GetModuleInvariableInfo(-2, &info), 1);
  EXPECT_STREQ(info.Name, "minus two");
  ASSERT_EQ(GetCurrentModuleInvariableInfo(&info), 1);
  EXPECT_STREQ(info.Name, "minus one") << "without INDEX the current module is -1";
  ASSERT_EQ(GetModuleInvariableInfo(5, &info), 1);
  EXPECT_STREQ(info.Name, "five");
  EXPECT_EQ(info.Timeout, 12) << "a number is read up to its first other character";
  EXPECT_STREQ(info.Group, "");
}

TEST_F(ModuleDescription, LongTextsAreCutTo259Characters) {
  const std::string long_name(300, 'n');
  Use("[0]\r\nNAME=" + long_name + "\r\n");
  ModuleInvariableInfo info = Patterned();
  ASSERT_EQ(GetModuleInvariableInfo(0, &info), 1);
  EXPECT_EQ(std::string(info.Name), long_name.substr(0, 259));
}

TEST_F(ModuleDescription, NullRecordFails) {
  Use(kFullModule);
  EXPECT_EQ(GetModuleInvariableInfo(3, nullptr), 0);
  EXPECT_EQ(GetCurrentModuleInvariableInfo(nullptr), 0);
}

}  // namespace
}  // namespace varnholt::testing
