// SPDX-License-Identifier: MIT
// A write does no more to the disk than its change needs: one that changes
// no byte writes nothing, and one in place that keeps the file's length
// writes only the bytes that differ. Counted through the system-call seam.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "profile/profile.h"
#include "support/fault_injection.h"
#include "support/process_file_test.h"
#include "support/temp_dir.h"

namespace varnholt::testing {
namespace {

using profile::Sys;

ino_t InodeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

std::set<std::string> Entries(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The calls that create, name or fill a file: none may happen when nothing
// changes.
void ExpectNothingWritten(const FaultInjection& calls) {
  for (const Call call :
       {Call::pwrite, Call::linkat, Call::renameat, Call::unlinkat, Call::ftruncate,
        Call::fallocate, Call::fchmod, Call::fchown, Call::fsetxattr}) {
    EXPECT_EQ(calls.calls(call), 0) << Name(call);
  }
}

// The pwrites of a write, as (offset, bytes).
std::vector<std::pair<off_t, std::string>> pwrites;
// How many opens were of a name in the file's folder (a temp file, the
// folder itself to sync it), not of the path the write was given.
int opened_in_folder = 0;

// Counts the opens in the file's folder, over the counting calls.
void RecordOpens() {
  static decltype(Sys().openat) counted;
  counted = Sys().openat;
  opened_in_folder = 0;
  Sys().openat = [](int folder, const char* path, int flags, mode_t mode) {
    if (folder != AT_FDCWD) ++opened_in_folder;
    return counted(folder, path, flags, mode);
  };
}

// Records every pwrite, over the counting calls.
void RecordWrites() {
  static decltype(Sys().pwrite) counted;
  counted = Sys().pwrite;
  pwrites.clear();
  Sys().pwrite = [](int fd, const void* data, size_t size, off_t at) {
    pwrites.emplace_back(at, std::string(static_cast<const char*>(data), size));
    return counted(fd, data, size, at);
  };
}

// A value stored again as it is, or a removal whose planned edit puts back
// what it takes out, leaves the file's bytes and inode, creates no temp
// file and renames nothing, by either road: at most the file is synced.
TEST(WriteEconomy, AnEditThatChangesNoByteWritesNothing) {
  const struct {
    const char* name;
    std::string text;
    const char* key;
    const char* value;
  } cases[] = {
      {"the same value", "[S]\r\nK=1\r\nB=2\r\n", "K", "1"},
      {"the same value among blanks", "; c\n[S]\n  K  =  text  \n", "K", "text"},
      {"an empty value again", "[S]\nK=\nB=2", "K", ""},
      {"the last line without a line break", "[S]\nB=2\nK=1", "K", "1"},
  };
  for (const bool linked : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (linked ? ", in place" : ", by rename"));
      const TempDir dir;
      const std::string path = dir.File("process.ini");
      WriteFile(path, c.text);
      if (linked) std::filesystem::create_hard_link(path, dir.File("other.ini"));
      const ino_t inode = InodeOf(path);
      const std::set<std::string> entries = Entries(dir.path());
      {
        const FaultInjection counting;
        RecordOpens();
        EXPECT_TRUE(profile::WriteText("S", c.key, c.value, path.c_str()));
        ExpectNothingWritten(counting);
        EXPECT_GE(counting.calls(Call::read), 1) << "the file was not read";
        EXPECT_LE(counting.calls(Call::fsync), 1);
        EXPECT_EQ(opened_in_folder, 0) << "a temp file or the folder was opened";
      }
      EXPECT_EQ(ReadFile(path), c.text);
      EXPECT_EQ(InodeOf(path), inode);
      EXPECT_EQ(Entries(dir.path()), entries);
    }
  }
}

// Nothing is remembered between writes: each reads the file under its lock,
// so a value changed behind the writer's back is stored again.
TEST(WriteEconomy, EachWriteReadsTheFileAgain) {
  const TempDir dir;
  const std::string path = dir.File("process.ini");
  WriteFile(path, "[S]\nK=1\n");
  ASSERT_TRUE(profile::WriteText("S", "K", "1", path.c_str()));
  WriteFile(path, "[S]\nK=2\n");
  ASSERT_TRUE(profile::WriteText("S", "K", "1", path.c_str()));
  EXPECT_EQ(ReadFile(path), "[S]\nK=1\n");
}

// A failed sync of an unchanged file is reported: what the write found may
// not be on the disk.
TEST(WriteEconomy, AFailedSyncOfAnUnchangedFileFailsTheWrite) {
  const TempDir dir;
  const std::string path = dir.File("process.ini");
  WriteFile(path, "[S]\nK=1\n");
  const FaultInjection fault({{Call::fsync, 1, EIO}});
  errno = 0;
  EXPECT_FALSE(profile::WriteText("S", "K", "1", path.c_str()));
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(fault.hits(), 1);
  EXPECT_EQ(ReadFile(path), "[S]\nK=1\n");
}

// In place, a change that keeps the file's length is one pwrite of the
// bytes from the first that differs to the last, not the rest of the file.
TEST(WriteEconomy, InPlaceAChangeOfTheSameLengthWritesOnlyTheBytesThatDiffer) {
  const struct {
    std::string before;
    const char* value;
    off_t at;
    std::string written;
  } cases[] = {
      {"[S]\r\nK=1\r\nB=2\r\n", "2", 7, "2"},
      {"[S]\nK=1234\nB=2\n", "1294", 8, "9"},
      {"[S]\nK=abcd\nB=2\n", "xbcy", 6, "xbcy"},
      {"[S]\nB=2\nK=10", "99", 10, "99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    const TempDir dir;
    const std::string path = dir.File("process.ini");
    WriteFile(path, c.before);
    std::filesystem::create_hard_link(path, dir.File("other.ini"));
    const ino_t inode = InodeOf(path);
    {
      const FaultInjection counting;
      RecordWrites();
      EXPECT_TRUE(profile::WriteText("S", "K", c.value, path.c_str()));
      EXPECT_EQ(counting.calls(Call::ftruncate), 0);
      EXPECT_EQ(counting.calls(Call::fsync), 1);
    }
    EXPECT_EQ(pwrites, (std::vector<std::pair<off_t, std::string>>{{c.at, c.written}}));
    EXPECT_EQ(InodeOf(path), inode);
    EXPECT_EQ(ReadFile(dir.File("other.ini")), ReadFile(path));
    EXPECT_EQ(profile::ReadInt("S", "B", 0, path.c_str()), 2);
  }
}

class UnchangedCounters : public ProcessFileTest {
 protected:
  static constexpr char kText[] =
      "[SYSTEM]\r\nINDEX=1\r\n[1]\r\nREDAYINSTALL=1\r\nREBOOT_COUNT=0\r\nFIRST_REBOOT_COUNT=2\r\n";
};

// The counters a host stores again as they are, which most calls do, cost
// no temp file and no rename; one counter changed costs one.
TEST_F(UnchangedCounters, StoreNoTempFileAndNoRename) {
  Use(kText);
  const ino_t inode = InodeOf(path_);
  const ModuleChangeInfo same{0, 2, 1};  // REBOOT_COUNT, FIRST_REBOOT_COUNT, REDAYINSTALL
  {
    const FaultInjection counting;
    RecordOpens();
    EXPECT_EQ(SetCurrentModuleChangeInfo(&same), 1);
    ExpectNothingWritten(counting);
    EXPECT_EQ(opened_in_folder, 0) << "a temp file or the folder was opened";
    EXPECT_LE(counting.calls(Call::fsync), 3);
  }
  EXPECT_EQ(ReadFile(path_), kText);
  EXPECT_EQ(InodeOf(path_), inode);
  EXPECT_EQ(Entries(dir_.path()), std::set<std::string>{"process.ini"});

  const ModuleChangeInfo one_more_reboot{1, 2, 1};
  {
    const FaultInjection counting;
    EXPECT_EQ(SetCurrentModuleChangeInfo(&one_more_reboot), 1);
    EXPECT_EQ(counting.calls(Call::renameat), 1);
  }
  EXPECT_EQ(CurrentCounters().REBOOT_COUNT, 1);
}

}  // namespace
}  // namespace varnholt::testing
