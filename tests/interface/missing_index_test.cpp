// SPDX-License-Identifier: MIT
// A "SYSTEM" section without INDEX: the record reports INDEX as 0, while
// the current module is section -1 for every call that uses it.
#include <gtest/gtest.h>

#include <functional>

#include "support/process_file_test.h"
#include "varnholt.h"

namespace varnholt::testing {
namespace {

using MissingIndex = ProcessFileTest;

TEST_F(MissingIndex, RecordSaysZeroAndTheCurrentModuleIsSectionMinusOne) {
  // Section 0 is there too, so that a call taking 0 for the current module shows.
  const char kText[] =
      "[SYSTEM]\r\nCOUNT=3\r\n[-1]\r\nNAME=minus one\r\nREDAYINSTALL=2\r\n"
      "[0]\r\nNAME=zero\r\nREDAYINSTALL=1\r\n";
  const struct {
    const char* what;
    std::function<void()> check;
  } cases[] = {
      {"the SYSTEM record", [] { EXPECT_EQ(System().INDEX, 0); }},
      {"the current description",
       [] {
         ModuleInvariableInfo info = Patterned<ModuleInvariableInfo>();
         ASSERT_EQ(GetCurrentModuleInvariableInfo(&info), 1);
         EXPECT_STREQ(info.NAME, "minus one");
       }},
      {"the current counters",
       [] {
         const ModuleChangeInfo info = CurrentCounters();
         EXPECT_EQ(info.REDAYINSTALL, 2);
         EXPECT_EQ(info.REBOOT_COUNT, 0);
       }},
      {"a store that moves on",
       [] {
         const ModuleChangeInfo done{0, 0, 3};
         ASSERT_EQ(SetCurrentModuleChangeInfo(&done), 1);
         EXPECT_EQ(Counters(-1).REDAYINSTALL, 3);
         EXPECT_EQ(Counters(0).REDAYINSTALL, 1) << "section 0 is left alone";
         EXPECT_EQ(System().INDEX, 0) << "moving on from -1 stores INDEX=0";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Use(kText);
    c.check();
  }
}

}  // namespace
}  // namespace varnholt::testing
