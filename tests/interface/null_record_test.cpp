// SPDX-License-Identifier: MIT
// Every export that takes a record refuses a null one: it returns 0 and
// leaves the file as it was.
#include <gtest/gtest.h>

#include "support/process_file_test.h"
#include "varnholt.h"

namespace varnholt::testing {
namespace {

using NullRecord = ProcessFileTest;

TEST_F(NullRecord, FailsAndLeavesTheFileAlone) {
  // Given a record, each call would read from this file, and the store would
  // write to it and move INDEX on.
  const std::string text =
      "[SYSTEM]\r\nINDEX=3\r\nCOUNT=4\r\n[3]\r\nNAME=three\r\nREDAYINSTALL=4\r\n";
  const struct {
    const char* name;
    int (*call)();
  } exports[] = {
      {"GetCurrentModuleChangeInfo", [] { return GetCurrentModuleChangeInfo(nullptr); }},
      {"GetCurrentModuleInvariableInfo", [] { return GetCurrentModuleInvariableInfo(nullptr); }},
      {"GetCurrentSystemModuleInfo", [] { return GetCurrentSystemModuleInfo(nullptr); }},
      {"GetModuleChangeInfo", [] { return GetModuleChangeInfo(3, nullptr); }},
      {"GetModuleInvariableInfo", [] { return GetModuleInvariableInfo(3, nullptr); }},
      {"SetCurrentModuleChangeInfo", [] { return SetCurrentModuleChangeInfo(nullptr); }},
  };
  for (const auto& e : exports) {
    SCOPED_TRACE(e.name);
    Use(text);
    EXPECT_EQ(e.call(), 0);
    EXPECT_EQ(ReadFile(path_), text);
  }
}

}  // namespace
}  // namespace varnholt::testing
