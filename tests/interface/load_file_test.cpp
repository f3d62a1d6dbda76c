// SPDX-License-Identifier: MIT
// Binding the process file: which paths LoadFile takes, and that every later
// call reads the file it names.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "varnholt.h"

namespace varnholt::testing {
namespace {

// Each test writes small files into its own temporary directory, binds one with LoadFile and reads
// COUNT back through GetCurrentSystemModuleInfo. As each file in a test holds a different COUNT,
// the number that comes back tells which file is in use. The calls after LoadFile take no path, so
// every test binds a file of its own before it relies on a count.
int32_t StoredCount() {
  SystemModuleInfo info{};
  EXPECT_EQ(GetCurrentSystemModuleInfo(&info), 1);
  return info.COUNT;
}

std::string FileWithCount(const TempDir& dir, std::string name, int count) {
  const std::string path = dir.File(name);
  WriteFile(path, "[SYSTEM]\r\nCOUNT=" + std::to_string(count) + "\r\n");
  return path;
}

TEST(LoadFile, TakesUpTo256CharactersAndKeepsThePathOnRefusal) {
  const TempDir dir;
  // The one added stands for the separator before the file name. With a folder part of 21, names
  // of 235 and 236 characters give paths of 256 and 257.
  const std::size_t folder = dir.path().string().size() + 1;
  ASSERT_LT(folder, 200u);
  const std::string at_limit = FileWithCount(dir, std::string(256 - folder, 'a'), 8);
  ASSERT_EQ(at_limit.size(), 256u);
  // This file exists and holds a count of its own, so only its length can explain the refusal, and
  // 9 would show if it were bound.
  const std::string over_limit = FileWithCount(dir, std::string(257 - folder, 'b'), 9);

  EXPECT_EQ(FileIsUse(), 1);
  ASSERT_EQ(LoadFile(at_limit.c_str()), 1);
  EXPECT_EQ(StoredCount(), 8);
  EXPECT_EQ(LoadFile(over_limit.c_str()), 0);
  EXPECT_EQ(StoredCount(), 8) << "a refused path leaves the previous one in use";
  EXPECT_EQ(LoadFile(nullptr), 0);
  EXPECT_EQ(StoredCount(), 8);
  EXPECT_EQ(FileIsUse(), 1);
}

TEST(LoadFile, SwitchesEveryLaterCallToTheNewFile) {
  const TempDir dir;
  const std::string first = FileWithCount(dir, "first.ini", 3);
  const std::string second = FileWithCount(dir, "second.ini", 4);
  ASSERT_EQ(LoadFile(first.c_str()), 1);
  EXPECT_EQ(StoredCount(), 3);
  ASSERT_EQ(LoadFile(second.c_str()), 1);
  EXPECT_EQ(StoredCount(), 4);
  // A call that stores, so that a write still going to the first file would change the bytes
  // compared next.
  EXPECT_EQ(SetInstallStatus(2), 1);
  EXPECT_EQ(ReadFile(first), "[SYSTEM]\r\nCOUNT=3\r\n") << "the first file is left alone";
}

TEST(LoadFile, SeesChangesMadeBetweenCalls) {
  const TempDir dir;
  const std::string path = FileWithCount(dir, "process.ini", 1);
  ASSERT_EQ(LoadFile(path.c_str()), 1);
  EXPECT_EQ(StoredCount(), 1);
  // The same path gets new text without another LoadFile, so a count kept from the earlier read
  // would still be 1.
  WriteFile(path, "[SYSTEM]\r\nCOUNT=2\r\n");
  EXPECT_EQ(StoredCount(), 2);
}

}  // namespace
}  // namespace varnholt::testing
