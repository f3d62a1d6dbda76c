// SPDX-License-Identifier: MIT
// What the exported functions report when the file can't be written, and
// that nothing thrown inside them escapes.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <new>
#include <stdexcept>

#include "profile/linux/system_calls.h"
#include "support/fault_injection.h"
#include "support/process_file_test.h"

namespace varnholt::testing {
namespace {

class LibraryFailure : public ProcessFileTest {
 protected:
  void SetUp() override { Use(kText); }
  // The tests below swap calls of the seam; whatever way a test ends, the
  // next one gets the real calls.
  void TearDown() override { profile::Sys() = profile::RealSystemCalls(); }
  static constexpr char kText[] = "[SYSTEM]\r\nINDEX=2\r\n[2]\r\nREDAYINSTALL=0\r\n";
};

// errno names the fault itself, not the clean-up that followed it.
TEST_F(LibraryFailure, FailedFirstCounterWriteLeavesTheFileUnchanged) {
  const ModuleChangeInfo counters{0, 0, 3};
  {
    const FaultInjection fault({{Call::renameat, 1, EIO}});
    EXPECT_EQ(SetCurrentModuleChangeInfo(&counters), 0);
    EXPECT_EQ(errno, EIO);
  }
  EXPECT_EQ(ReadFile(path_), kText);
  {
    const FaultInjection fault({{Call::renameat, 1, ENOSPC}});
    EXPECT_EQ(SetInstallStatus(1), 0);
    EXPECT_EQ(errno, ENOSPC);
  }
  EXPECT_EQ(ReadFile(path_), kText);
}

TEST_F(LibraryFailure, FailedIndexWriteIsReportedAndKeepsTheCounters) {
  const ModuleChangeInfo counters{0, 0, 3};
  {
    // Three counter writes go through; the fourth, of "INDEX", fails.
    const FaultInjection fault({{Call::renameat, 4, EIO}});
    EXPECT_EQ(SetCurrentModuleChangeInfo(&counters), 0);
    EXPECT_EQ(errno, EIO);
  }
  ModuleChangeInfo stored{-1, -1, -1};
  ASSERT_EQ(GetModuleChangeInfo(2, &stored), 1);
  EXPECT_EQ(stored.REDAYINSTALL, 3);
  EXPECT_EQ(stored.REBOOT_COUNT, 0);
  EXPECT_EQ(stored.FIRST_REBOOT_COUNT, 0);
  SystemModuleInfo system{};
  ASSERT_EQ(GetCurrentSystemModuleInfo(&system), 1);
  EXPECT_EQ(system.INDEX, 2) << "the run does not move on";
}

TEST_F(LibraryFailure, NothingThrownCrossesTheBoundary) {
  ReplacedSystemCalls calls;
  calls->read = [](int, void*, size_t) -> ssize_t { throw std::runtime_error("read"); };
  ModuleChangeInfo change{};
  ModuleInvariableInfo module{};
  SystemModuleInfo system{};
  EXPECT_EQ(GetModuleChangeInfo(0, &change), 0);
  EXPECT_EQ(GetCurrentModuleChangeInfo(&change), 0);
  EXPECT_EQ(GetModuleInvariableInfo(0, &module), 0);
  EXPECT_EQ(GetCurrentModuleInvariableInfo(&module), 0);
  EXPECT_EQ(GetCurrentSystemModuleInfo(&system), 0);
  EXPECT_EQ(SetCurrentModuleChangeInfo(&change), 0);
  EXPECT_EQ(SetInstallStatus(1), 0);
  calls->read = [](int, void*, size_t) -> ssize_t { throw std::bad_alloc(); };
  errno = 0;
  EXPECT_EQ(GetCurrentSystemModuleInfo(&system), 0);
  EXPECT_EQ(errno, ENOMEM) << "running out of memory is told as ENOMEM";
  EXPECT_EQ(ReadFile(path_), kText);
}

// Memory running out in the middle of a write leaves no temp file behind,
// even once the temp file has its name.
TEST_F(LibraryFailure, AWriteThatRunsOutOfMemoryLeavesNoTempFile) {
  ReplacedSystemCalls calls;
  calls->renameat = [](int, const char*, int, const char*) -> int {
    throw std::bad_alloc();
  };
  EXPECT_EQ(SetInstallStatus(1), 0);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(ReadFile(path_), kText);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "only the process file is left";
}

TEST_F(LibraryFailure, TheEmptyPathReadsAsEmptyAndCannotBeWritten) {
  ASSERT_EQ(LoadFile(""), 1);
  SystemModuleInfo system{};
  system.COUNT = 5;
  EXPECT_EQ(GetCurrentSystemModuleInfo(&system), 1);
  EXPECT_EQ(system.COUNT, 0);
  EXPECT_EQ(SetInstallStatus(1), 0);
  EXPECT_EQ(errno, ENOENT);
  const ModuleChangeInfo counters{0, 0, 4};
  EXPECT_EQ(SetCurrentModuleChangeInfo(&counters), 0);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace varnholt::testing
