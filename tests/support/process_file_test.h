/* SPDX-License-Identifier: MIT */
// A test on one process file of its own, bound with LoadFile.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "support/temp_dir.h"
#include "varnholt.h"

namespace varnholt::testing {

class ProcessFileTest : public ::testing::Test {
 protected:
  // Makes `text` the process file and binds it.
  void Use(std::string_view text) {
    WriteFile(path_, text);
    ASSERT_EQ(LoadFile(path_.c_str()), 1);
  }

  // A record whose every byte is 0x5A, so that a field a call leaves
  // unwritten shows.
  template <typename Record>
  static Record Patterned() {
    Record record;
    std::memset(&record, 0x5A, sizeof record);
    return record;
  }

  // The SYSTEM record and a module's counters as the library reads them
  // now, into patterned records, each call's result checked.
  static SystemModuleInfo System() {
    SystemModuleInfo info = Patterned<SystemModuleInfo>();
    EXPECT_EQ(GetCurrentSystemModuleInfo(&info), 1);
    return info;
  }
  static ModuleChangeInfo Counters(int32_t index) {
    ModuleChangeInfo info = Patterned<ModuleChangeInfo>();
    EXPECT_EQ(GetModuleChangeInfo(index, &info), 1);
    return info;
  }
  static ModuleChangeInfo CurrentCounters() {
    ModuleChangeInfo info = Patterned<ModuleChangeInfo>();
    EXPECT_EQ(GetCurrentModuleChangeInfo(&info), 1);
    return info;
  }

  TempDir dir_;
  std::string path_ = dir_.File("process.ini");
};

}  // namespace varnholt::testing
