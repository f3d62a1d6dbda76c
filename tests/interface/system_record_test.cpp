// SPDX-License-Identifier: MIT
// The run-wide record and the install status.
#include <gtest/gtest.h>

#include <climits>

#include "support/process_file_test.h"
#include "varnholt.h"

namespace varnholt::testing {
namespace {

using SystemRecord = ProcessFileTest;

TEST_F(SystemRecord, FillsEveryFieldAsStored) {
  // The values differ from field to field, so a swapped pair would show. LOGFILE, without the
  // underscore, must not end up in LOG_FILE.
  Use("[SYSTEM]\r\nINDEX=7\r\nCOUNT=2\r\nLOG_FILE=C:\\run.log\r\nHOTKEY=F12\r\nDEBUG=1\r\n"
      "LANGUAGEID=0409\r\nRUN_BEGINTEST=begin.exe\r\nRUN_ENDTEST=end.exe\r\n"
      "INSTALLSTATUS=3\r\nLOGFILE=not-read\r\n");
  const SystemModuleInfo info = System();
  EXPECT_EQ(info.INDEX, 7);
  EXPECT_EQ(info.COUNT, 2) << "COUNT is not compared with INDEX";
  EXPECT_STREQ(info.LOG_FILE, "C:\\run.log");
  EXPECT_STREQ(info.HOTKEY, "F12");
  EXPECT_EQ(info.DEBUG, 1);
  // Kept as text: as a number, 0409 would lose its leading zero.
  EXPECT_STREQ(info.LANGUAGEID, "0409");
  EXPECT_STREQ(info.RUN_BEGINTEST, "begin.exe");
  EXPECT_STREQ(info.RUN_ENDTEST, "end.exe");
  EXPECT_EQ(info.INSTALLSTATUS, 3);
}

TEST_F(SystemRecord, MissingOrEmptyFileReadsAsDefaults) {
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "empty file" : "missing file");
    if (exists) {
      Use("");
    } else {
      const std::string missing = dir_.File("missing.ini");
      // Loading succeeds although no such file exists; the defaults appear only when the record is
      // read.
      ASSERT_EQ(LoadFile(missing.c_str()), 1);
    }
    const SystemModuleInfo info = System();
    EXPECT_EQ(info.INDEX, 0);
    EXPECT_EQ(info.COUNT, 0);
    EXPECT_EQ(info.DEBUG, 0);
    EXPECT_EQ(info.INSTALLSTATUS, 0);
    for (const char* text :
         {info.LOG_FILE, info.HOTKEY, info.LANGUAGEID, info.RUN_BEGINTEST, info.RUN_ENDTEST}) {
      EXPECT_STREQ(text, "");
    }
  }
}

TEST_F(SystemRecord, InstallStatusIsStoredAsDecimalText) {
  // Negative values and both ends of the 32-bit range, where a sign or a digit would be lost
  // first.
  const struct {
    int32_t status;
    const char* stored;
  } cases[] = {{-1, "INSTALLSTATUS=-1"},
               {0, "INSTALLSTATUS=0"},
               {-5, "INSTALLSTATUS=-5"},
               {INT32_MAX, "INSTALLSTATUS=2147483647"},
               {INT32_MIN, "INSTALLSTATUS=-2147483648"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The file starts without INSTALLSTATUS, so the text found below can only come from this row's
    // store.
    Use("[SYSTEM]\r\nINDEX=1\r\n");
    EXPECT_NE(SetInstallStatus(c.status), 0);
    // The text is checked as well as the value, because a missing key also reads as 0 and the row
    // for 0 would pass without any store.
    EXPECT_NE(ReadFile(path_).find(c.stored), std::string::npos) << ReadFile(path_);
    EXPECT_EQ(System().INSTALLSTATUS, c.status);
    // Storing the status must leave the other keys of [SYSTEM] as they were.
    EXPECT_EQ(System().INDEX, 1);
  }
}

}  // namespace
}  // namespace varnholt::testing
