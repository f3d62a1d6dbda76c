// SPDX-License-Identifier: MIT
// Reading and storing module counters, and the advance rule.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include <string>

#include "support/process_file_test.h"
#include "varnholt.h"

namespace varnholt::testing {
namespace {

using ModuleProgress = ProcessFileTest;

// Compares field by field, so a braced list in the tests reads as REBOOT_COUNT,
// FIRST_REBOOT_COUNT, REDAYINSTALL, in that order.
bool Same(const ModuleChangeInfo& a, const ModuleChangeInfo& b) {
  return a.REBOOT_COUNT == b.REBOOT_COUNT && a.FIRST_REBOOT_COUNT == b.FIRST_REBOOT_COUNT &&
         a.REDAYINSTALL == b.REDAYINSTALL;
}

TEST_F(ModuleProgress, ReadsCountersOfAnyModuleAndOfTheCurrentOne) {
  // INDEX=1 makes module 1 the current one. Its section holds one counter of the three, so the
  // other two show what a missing key reads as.
  Use("[SYSTEM]\r\nINDEX=1\r\n[0]\r\nREBOOT_COUNT=1\r\nFIRST_REBOOT_COUNT=2\r\nREDAYINSTALL=3\r\n"
      "[1]\r\nREBOOT_COUNT=4\r\n");
  EXPECT_TRUE(Same(Counters(0), {1, 2, 3}));
  EXPECT_TRUE(Same(Counters(1), {4, 0, 0})) << "missing counters read as 0";
  EXPECT_TRUE(Same(CurrentCounters(), {4, 0, 0}));
}

TEST_F(ModuleProgress, AdvanceRule) {
  struct Case {
    ModuleChangeInfo counters;
    bool advances;
  };
  // REDAYINSTALL 4 advances even with counts that are not 0, as {5, 5, 4} shows. With 3, a count
  // other than 0 on either side, a negative one included, holds the index back. The values 0, 1, 2
  // and 5 do not advance even with both counts at 0.
  const Case cases[] = {
      {{0, 0, 3}, true},  {{1, 0, 3}, false},  {{0, 2, 3}, false}, {{5, 5, 4}, true},
      {{0, 0, 4}, true},  {{0, 0, 0}, false},  {{0, 0, 1}, false}, {{0, 0, 2}, false},
      {{0, 0, 5}, false}, {{-1, 0, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "REBOOT_COUNT " << c.counters.REBOOT_COUNT << ", FIRST_REBOOT_COUNT "
                 << c.counters.FIRST_REBOOT_COUNT << ", REDAYINSTALL " << c.counters.REDAYINSTALL);
    // Each row starts again from INDEX=5; otherwise a row that advanced would make the next one
    // store into section 6.
    Use("[SYSTEM]\r\nINDEX=5\r\nCOUNT=9\r\n[5]\r\nNAME=five\r\n");
    EXPECT_EQ(SetCurrentModuleChangeInfo(&c.counters), 1);
    // Read by number, because after an advance the current module is 6 and no longer the one just
    // stored.
    EXPECT_TRUE(Same(Counters(5), c.counters));
    EXPECT_EQ(System().INDEX, c.advances ? 6 : 5);
  }
}

TEST_F(ModuleProgress, TwoAdvancesInARowLandInTheirOwnSections) {
  Use("[SYSTEM]\r\nINDEX=0\r\nCOUNT=2\r\n");
  const ModuleChangeInfo first{1, 2, 4};
  const ModuleChangeInfo second{3, 4, 4};
  // The second store is only meaningful once this one has moved INDEX from 0 to 1, hence ASSERT.
  ASSERT_EQ(SetCurrentModuleChangeInfo(&first), 1);
  ASSERT_EQ(SetCurrentModuleChangeInfo(&second), 1);
  EXPECT_TRUE(Same(Counters(0), first));
  EXPECT_TRUE(Same(Counters(1), second));
  EXPECT_EQ(System().INDEX, 2) << "the index moves past COUNT";
  EXPECT_TRUE(Same(CurrentCounters(), {0, 0, 0})) << "past the last module every counter reads 0";
}

TEST_F(ModuleProgress, CountersAreStoredInTheirFixedOrder) {
  Use("[SYSTEM]\r\nINDEX=2\r\nCOUNT=3\r\n");
  const ModuleChangeInfo counters{0, 0, 3};
  ASSERT_EQ(SetCurrentModuleChangeInfo(&counters), 1);
  EXPECT_TRUE(Same(Counters(2), counters));
  const std::string text = ReadFile(path_);
  const auto section = text.find("[2]");
  const auto reday = text.find("REDAYINSTALL=3");
  // The leading newline keeps the search from matching inside FIRST_REBOOT_COUNT=0, which ends in
  // the same text.
  const auto reboot = text.find("\nREBOOT_COUNT=0");
  const auto first_reboot = text.find("FIRST_REBOOT_COUNT=0");
  ASSERT_NE(section, std::string::npos) << text;
  EXPECT_LT(section, reday);
  EXPECT_LT(reday, reboot);
  EXPECT_LT(reboot, first_reboot);
  // REDAYINSTALL 3 with both counts 0 also advances, so the same call moves INDEX from 2 to 3.
  EXPECT_NE(text.find("INDEX=3"), std::string::npos) << text;
}

// The platform's reason for the last failure is an overflow: EOVERFLOW in
// errno, or ERROR_ARITHMETIC_OVERFLOW from GetLastError on Windows.
bool OverflowReported() {
#ifdef _WIN32
  return GetLastError() == ERROR_ARITHMETIC_OVERFLOW;
#else
  return errno == EOVERFLOW;
#endif
}

// A call that succeeds need not reset the platform's reason, so the overflow of one row could
// otherwise be taken for the next row's.
void ClearReason() {
#ifdef _WIN32
  SetLastError(0);
#else
  errno = 0;
#endif
}

TEST_F(ModuleProgress, TheLargestIndexDoesNotWrap) {
  struct Case {
    int32_t index;
    ModuleChangeInfo counters;
    int result;
    int32_t index_after;
  };
  // At 2147483647 an advance fails with 0 and leaves INDEX alone, while {1, 0, 3} asks for none
  // and succeeds. One below, the advance still fits and lands on the largest value.
  const Case cases[] = {
      {2147483647, {0, 0, 4}, 0, 2147483647},  // would wrap to -2147483648
      {2147483647, {0, 0, 3}, 0, 2147483647},
      {2147483647, {1, 0, 3}, 1, 2147483647},  // no advance asked: stored as ever
      {2147483646, {0, 0, 4}, 1, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "INDEX " << c.index << ", REDAYINSTALL " << c.counters.REDAYINSTALL);
    Use("[SYSTEM]\r\nINDEX=" + std::to_string(c.index) + "\r\nCOUNT=3\r\n");
    ClearReason();
    EXPECT_EQ(SetCurrentModuleChangeInfo(&c.counters), c.result);
    // Checked both ways: a row that fails must report an overflow, and a row that succeeds must
    // not.
    EXPECT_EQ(OverflowReported(), c.result == 0);
    EXPECT_EQ(System().INDEX, c.index_after);
    EXPECT_TRUE(Same(Counters(c.index), c.counters)) << "the counters are stored all the same";
  }
}

}  // namespace
}  // namespace varnholt::testing
