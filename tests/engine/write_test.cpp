// SPDX-License-Identifier: MIT
// A write changes the one value and keeps every other byte of the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "profile/profile.h"
#include "support/temp_dir.h"

namespace varnholt::profile {
namespace {

using varnholt::testing::ReadFile;
using varnholt::testing::TempDir;
using varnholt::testing::WriteFile;

std::vector<std::string> Entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Write, ChangesOnlyTheOneValue) {
  const struct {
    std::string before;
    const char* section;
    const char* key;
    std::string after;
  } cases[] = {
      {"; c\r\n[S]\r\n  K  =  1  \r\nX=2\r\n", "S", "K", "; c\r\n[S]\r\n  K  =  5  \r\nX=2\r\n"},
      {"[s]\nk=1\n", "S", "K", "[s]\nk=5\n"},
      {"[S]\nK=\"1\"\n", "S", "K", "[S]\nK=5\n"},
      {"[S]\nK\nK=9\n", "S", "K", "[S]\nK=5\nK=9\n"},
      {"[S]\nK=\n", "S", "K", "[S]\nK=5\n"},
      {"[S]\nK=1\nK=2\n", "S", "K", "[S]\nK=5\nK=2\n"},
      {"[S]\nA=1\n[S]\nK=1\n", "S", "K", "[S]\nA=1\nK=5\n[S]\nK=1\n"},
      {"[S]\nA=1\n\n; next\n[T]\nB=2\n", "S", "K", "[S]\nA=1\nK=5\n\n; next\n[T]\nB=2\n"},
      {"[S] trailing\n[T]\n", "S", "K", "[S] trailing\nK=5\n[T]\n"},
      {"[S]\nA=1", "S", "K", "[S]\nA=1\nK=5"},
      {"[S]", "S", "K", "[S]\r\nK=5"},
      {"[A]\r\nX=1\r\n", "S", "K", "[A]\r\nX=1\r\n[S]\r\nK=5\r\n"},
      {"[A]\nX=1", "S", "K", "[A]\nX=1\n[S]\nK=5"},
      // Names are trimmed, as reads trim them.
      {"[A]\nX=1\n", " S\t", " K ", "[A]\nX=1\n[S]\nK=5\n"},
      {"[ S ]\nK=1\n", " S", "K ", "[ S ]\nK=5\n"},
      {"[A]\rX=1\r", "S", "K", "[A]\rX=1\r[S]\rK=5\r"},
      {"\xEF\xBB\xBF[S]\r\nK=1\r\n", "S", "K", "\xEF\xBB\xBF[S]\r\nK=5\r\n"},
      {"\xEF\xBB\xBF", "S", "K", "\xEF\xBB\xBF[S]\r\nK=5\r\n"},
      {"", "S", "K", "[S]\r\nK=5\r\n"},
      {"[S]\nUNKNOWN = x \n[U]\nz\n", "S", "K", "[S]\nUNKNOWN = x \nK=5\n[U]\nz\n"},
  };
  const TempDir dir;
  const std::string path = dir.File("t.ini");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    WriteFile(path, c.before);
    ASSERT_TRUE(WriteText(c.section, c.key, "5", path.c_str()));
    EXPECT_EQ(ReadFile(path), c.after);
    EXPECT_EQ(ReadInt(c.section, c.key, -1, path.c_str()), 5);
  }
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"t.ini"}) << "no temp file is left";
}

TEST(Write, CreatesAMissingFileButNotAMissingFolder) {
  const TempDir dir;
  const mode_t mask = umask(022);
  const std::string path = dir.File("new.ini");
  EXPECT_TRUE(WriteText("S", "K", "1", path.c_str()));
  umask(mask);
  EXPECT_EQ(ReadFile(path), "[S]\r\nK=1\r\n");
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);

  EXPECT_FALSE(WriteText("S", "K", "1", dir.File("no/such/folder.ini").c_str()));
  EXPECT_FALSE(WriteText("S", "K", "1", ""));
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"new.ini"});
}

// A removal with nothing to remove writes nothing: a missing file stays
// missing, and a file without the key keeps its bytes and its inode, and
// what a killed writer left at its temp name.
TEST(Write, ARemovalOfNothingChangesNothing) {
  const TempDir dir;
  const std::string missing = dir.File("missing.ini");
  EXPECT_TRUE(RemoveText("S", "K", missing.c_str()));
  EXPECT_TRUE(RemoveText("S", nullptr, missing.c_str()));
  EXPECT_EQ(Entries(dir), std::vector<std::string>{});

  const std::string path = dir.File("p.ini");
  WriteFile(path, "[S]\r\nA=1\r\n");
  WriteFile(dir.File(".p.ini.vhtmp"), "[S]\r\nA=");
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  EXPECT_TRUE(RemoveText("S", "K", path.c_str()));
  EXPECT_TRUE(RemoveText("T", nullptr, path.c_str()));
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFile(path), "[S]\r\nA=1\r\n");
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{".p.ini.vhtmp", "p.ini"}));
}

TEST(Write, KeepsPermissionsAndFollowsSymlinks) {
  const TempDir dir;
  const std::string target = dir.File("target.ini");
  const std::string link = dir.File("link.ini");
  WriteFile(target, "[S]\nK=1\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink("target.ini", link.c_str()), 0);

  ASSERT_TRUE(WriteText("S", "K", "2", link.c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "[S]\nK=2\n");
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  // A link to nowhere names the file to create, as open() with O_CREAT
  // takes it.
  const std::string dangling = dir.File("dangling.ini");
  ASSERT_EQ(symlink("created.ini", dangling.c_str()), 0);
  ASSERT_TRUE(WriteText("S", "K", "3", dangling.c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_EQ(ReadFile(dir.File("created.ini")), "[S]\r\nK=3\r\n");
}

TEST(Write, RefusesWhatCouldNotBeReadBackAndLeavesTheFile) {
  const TempDir dir;
  const std::string path = dir.File("t.ini");
  const std::string utf16("\xFF\xFE[\0S\0]\0", 8);
  const struct {
    std::string file;
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {utf16, "S", "K", "1"},  // single-byte text must not go into a UTF-16 file
      {"[S]\n", "S", "K", "1\r\n[X]"}, {"[S]\n", "S", "K=J", "1"}, {"[S]\n", "S", " ", "1"},
      {"[S]\n", "S\n", "K", "1"},      {"[S]\n", "S", " [K", "1"}, {"[S]\n", "S", ";K", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.file));
    WriteFile(path, c.file);
    EXPECT_FALSE(WriteText(c.section, c.key, c.value, path.c_str()));
    EXPECT_EQ(ReadFile(path), c.file);
  }
}

// The temp file has a name only just before the rename, the file's own
// temp name: what others put beside the file, at the names older writers
// used and at a random temp name, stays as it is, and a write leaves
// nothing.
TEST(Write, TouchesNothingBesideTheFile) {
  const TempDir dir;
  const std::string path = dir.File("t.ini");
  WriteFile(path, "[S]\nK=1\n");
  WriteFile(path + ".vhtmp", "someone else's");
  WriteFile(dir.File(".vhtmp-0123456789abcdef"), "someone else's too");
  const std::vector<std::string> beside = Entries(dir);
  for (const char* value : {"2", "3"}) {
    ASSERT_TRUE(WriteText("S", "K", value, path.c_str()));
    EXPECT_EQ(Entries(dir), beside);
  }
  EXPECT_EQ(ReadFile(path), "[S]\nK=3\n");
  EXPECT_EQ(ReadFile(path + ".vhtmp"), "someone else's");
  EXPECT_EQ(ReadFile(dir.File(".vhtmp-0123456789abcdef")), "someone else's too");
}

}  // namespace
}  // namespace varnholt::profile
