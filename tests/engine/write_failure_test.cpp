// Every system call of the write path failing in turn: a write either fails
// and leaves the file as it was, with errno naming the fault, or succeeds
// with the data durable and the file's identity kept.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "profile/profile.h"
#include "support/fault_injection.h"
#include "support/file_attributes.h"
#include "support/prerequisite.h"
#include "support/temp_dir.h"

namespace varnholt::profile {
namespace {

using namespace varnholt::testing;

struct Scenario {
  const char* name;
  std::string before;  // empty: no file
  std::string after;
  // Makes the file from `before` at `path` as the scenario needs it, and
  // returns the path to write through.
  std::function<std::string(const TempDir&, const std::string& path)> prepare;
};

std::string AsItIs(const TempDir&, const std::string& path) {
  return path;
}

std::string HardLinked(const TempDir& dir, const std::string& path) {
  const std::string other = dir.File("other.ini");
  std::filesystem::remove(other);
  std::filesystem::create_hard_link(path, other);
  return path;
}

// What a killed writer left at the temp name.
constexpr char kLeftover[] = "[S]\nK=";

std::size_t FileCount(const TempDir& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                                std::filesystem::directory_iterator()));
}

TEST(WriteFailure, EveryCallOfTheWritePathFailingInTurn) {
  const std::string acl = AclGranting(65534);
  const Scenario scenarios[] = {
      {"replace", "; keep\r\n[S]\r\nK = 1 \r\n[T]\r\nX=2\r\n",
       "; keep\r\n[S]\r\nK = 2 \r\n[T]\r\nX=2\r\n", AsItIs},
      {"add key", "[S]\nA=1", "[S]\nA=1\nK=2", AsItIs},
      {"new file", "", "[S]\r\nK=2\r\n", AsItIs},
      {"through a symlink", "[S]\nK=1\n", "[S]\nK=2\n",
       [](const TempDir& dir, const std::string& path) {
         const std::string link = dir.File("link.ini");
         std::filesystem::remove(link);
         std::filesystem::create_symlink(path, link);
         return link;
       }},
      {"a killed writer's temp file", "[S]\nK=1\n", "[S]\nK=2\n",
       [](const TempDir&, const std::string& path) {
         WriteFile(path + ".vhtmp", kLeftover);
         return path;
       }},
      {"in place, longer", "[S]\nA=1\n", "[S]\nA=1\nK=2\n", HardLinked},
      {"in place, shorter", "[S]\nK=100\nB=1\n", "[S]\nK=2\nB=1\n", HardLinked},
      // The new file inherits an ACL from the folder that the old one lacks,
      // and must lose it; the old one's own attribute must come along.
      {"attributes", "[S]\nK=1\n", "[S]\nK=2\n",
       [&](const TempDir& dir, const std::string& path) {
         if (setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) !=
                 0 ||
             (removexattr(path.c_str(), "system.posix_acl_access") != 0 && errno != ENODATA) ||
             setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0 ||
             chmod(path.c_str(), 0640) != 0) {
           return std::string();
         }
         return path;
       }},
  };
  std::set<Call> reached;
  int injected = 0;
  int mishandled = 0;
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    const TempDir dir;
    const std::string path = dir.File("process.ini");
    std::string written;
    const auto reset = [&] {
      std::filesystem::remove(path);
      if (!s.before.empty()) WriteFile(path, s.before);
      written = s.prepare(dir, path);
    };
    reset();
    VARNHOLT_NEEDS(!written.empty(), "no extended attributes or ACLs in " << dir.path());
    // The entries beside the file, such as a second link, but not a killed
    // writer's temp file, which the write should clear.
    const std::string temp = path + ".vhtmp";
    const std::size_t others =
        FileCount(dir) - (s.before.empty() ? 0 : 1) - (std::filesystem::exists(temp) ? 1 : 0);
    const FileIdentity identity = IdentityKeptByRename(path);
    std::array<int, kCalls> baseline{};
    {
      const FaultInjection counting;
      ASSERT_TRUE(WriteText("S", "K", "2", written.c_str()));
      baseline = counting.counts();
    }
    ASSERT_EQ(ReadFile(path), s.after);

    for (std::size_t c = 0; c < kCalls; ++c) {
      const Call call = Call(c);
      for (int occurrence = 1; occurrence <= baseline[c]; ++occurrence) {
        for (const int error : {EIO, ENOSPC, EINTR, 0}) {
          if (error == 0 && call != Call::pwrite && call != Call::read) continue;
          SCOPED_TRACE(::testing::Message() << Name(call) << " #" << occurrence << " fails with "
                                            << (error ? std::strerror(error) : "a short transfer"));
          reset();
          bool stored = false;
          int reason = 0;
          {
            const FaultInjection fault({{call, occurrence, error}});
            errno = 0;
            stored = WriteText("S", "K", "2", written.c_str());
            reason = errno;
            ASSERT_EQ(fault.hits(), 1);
          }
          ++injected;
          reached.insert(call);
          const bool present = std::filesystem::exists(path);
          const std::string now = present ? ReadFile(path) : "<missing>";
          // A file the write created but could not lock is left, empty.
          const bool intact =
              s.before.empty() ? !present || (call == Call::flock && now.empty()) : now == s.before;
          // Only the last sync (with the open of the folder it syncs) can
          // fail once the new bytes are in place.
          const bool unsynced = (call == Call::fsync || call == Call::open) &&
                                occurrence == baseline[c] && now == s.after;
          bool ok = false;
          // A fault while the new file takes the old one's identity fails
          // the write: going in place instead would quietly lose atomicity.
          const bool copying = call == Call::fchown || call == Call::fchmod ||
                               call == Call::flistxattr || call == Call::fgetxattr ||
                               call == Call::fsetxattr || call == Call::fremovexattr;
          if (stored) {
            ok = now == s.after && !((call == Call::fsync || copying) && error != EINTR) &&
                 (s.before.empty() || IdentityKeptByRename(path) == identity);
          } else {
            ok = (intact || unsynced) && reason == error &&
                 (s.before.empty() || IdentityKeptByRename(path) == identity);
          }
          // The leftover stays where it could not be removed.
          const bool kept = std::filesystem::exists(temp) && ReadFile(temp) == kLeftover;
          const bool clean = FileCount(dir) == others + (present ? 1 : 0) + (kept ? 1 : 0);
          EXPECT_TRUE(ok) << (stored ? "reported stored" : "reported failed with ")
                          << (stored ? "" : std::strerror(reason)) << ", file now "
                          << ::testing::PrintToString(now);
          EXPECT_TRUE(clean) << "a temp file was left behind";
          if (!ok || !clean) ++mishandled;
        }
      }
    }
  }
  for (std::size_t c = 0; c < kCalls; ++c) {
    EXPECT_TRUE(reached.count(Call(c))) << Name(Call(c)) << " never failed in the sweep";
  }
  ReportFigure("fault points injected: " + std::to_string(injected) + " over " +
               std::to_string(reached.size()) + " of " + std::to_string(kCalls) +
               " system calls, failures mishandled: " + std::to_string(mishandled));
}

ino_t InodeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Only what this process may not give a file, or the file system cannot
// hold, sends a write in place; any other failure to give the new file the
// old one's identity fails the write.
TEST(WriteFailure, OnlyAnIdentityThatCannotBeGivenSendsTheWriteInPlace) {
  const struct {
    Call call;
    int error;
    bool in_place;  // else refused with `error`
  } cases[] = {
      {Call::fchown, EPERM, true},      {Call::fchown, EINVAL, true},
      {Call::fsetxattr, EPERM, true},   {Call::fsetxattr, EACCES, true},
      {Call::fsetxattr, ENOTSUP, true}, {Call::fchown, EIO, false},
      {Call::fchmod, ENOMEM, false},    {Call::fsetxattr, ENOSPC, false},
      {Call::fsetxattr, ENOMEM, false}, {Call::fgetxattr, EIO, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << Name(c.call) << " fails with " << std::strerror(c.error));
    const TempDir dir;
    const std::string path = dir.File("process.ini");
    WriteFile(path, "[S]\nK=1\n");
    ASSERT_EQ(setxattr(path.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
    const ino_t inode = InodeOf(path);
    bool stored = false;
    {
      const FaultInjection fault({{c.call, 1, c.error}});
      errno = 0;
      stored = WriteText("S", "K", "2", path.c_str());
      EXPECT_EQ(fault.hits(), 1);
    }
    if (c.in_place) {
      EXPECT_TRUE(stored) << std::strerror(errno);
      EXPECT_EQ(ReadFile(path), "[S]\nK=2\n");
    } else {
      EXPECT_FALSE(stored);
      EXPECT_EQ(errno, c.error) << std::strerror(errno);
      EXPECT_EQ(ReadFile(path), "[S]\nK=1\n");
    }
    EXPECT_EQ(InodeOf(path), inode);
    EXPECT_EQ(Attributes(path), (std::map<std::string, std::string>{{"user.note", "kept"}}));
    EXPECT_EQ(FileCount(dir), 1u) << "a temp file was left behind";
  }
}

// Written in place, a longer file takes its room before its first byte
// changes: a full disk then fails the write with nothing written at all.
TEST(WriteFailure, AFullDiskFailsAnInPlaceWriteBeforeAnyByteIsWritten) {
  const TempDir dir;
  const std::string path = dir.File("process.ini");
  const std::string before = "[S]\nA=1\nK=1\nB=2\n";
  WriteFile(path, before);
  HardLinked(dir, path);
  const FaultInjection fault({{Call::fallocate, 1, ENOSPC}});
  errno = 0;
  EXPECT_FALSE(WriteText("S", "K", "a longer value", path.c_str()));
  EXPECT_EQ(errno, ENOSPC) << std::strerror(errno);
  EXPECT_EQ(fault.hits(), 1);
  EXPECT_EQ(fault.calls(Call::pwrite), 0);
  EXPECT_EQ(ReadFile(path), before);
}

// The copy of the attributes first asks how long the list of names is.
// When the file has none, that is the whole answer, even if an attribute
// turns up before a second call: no bytes may be taken for names.
TEST(WriteFailure, AnAttributeAddedWhileTheListIsReadIsNoName) {
  const TempDir dir;
  static std::string path;
  static decltype(Sys().flistxattr) counted;
  static int lists;
  static bool added;
  path = dir.File("process.ini");
  WriteFile(path, "[S]\nK=1\n");
  const ino_t inode = InodeOf(path);
  const FaultInjection counting;
  counted = Sys().flistxattr;
  lists = 0;
  added = false;
  Sys().flistxattr = [](int fd, char* names, size_t size) -> ssize_t {
    const ssize_t got = counted(fd, names, size);
    if (++lists > 1 || got != 0) return got;
    added = setxattr(path.c_str(), "user.late", "x", 1, 0) == 0;
    return got;
  };
  EXPECT_TRUE(WriteText("S", "K", "2", path.c_str())) << std::strerror(errno);
  ASSERT_TRUE(added);
  EXPECT_EQ(counting.calls(Call::fgetxattr), 0) << "a value was asked for by an empty name";
  EXPECT_EQ(ReadFile(path), "[S]\nK=2\n");
  EXPECT_NE(InodeOf(path), inode) << "stored in place, not by rename";
}

// A dangling symlink that appears where a write is about to create the
// file fails the write: neither open goes through it. The second fault
// only bounds a write that would try for ever.
TEST(WriteFailure, ADanglingLinkAppearingAtTheNewFileFailsTheWrite) {
  const TempDir dir;
  static std::string path;
  static std::string target;
  path = dir.File("process.ini");
  target = dir.File("elsewhere.ini");
  const FaultInjection fault({{Call::open, 1, ENOENT}, {Call::open, 100, EIO}}, [](const Fault& f) {
    if (f.occurrence == 1) std::filesystem::create_symlink(target, path);
  });
  errno = 0;
  EXPECT_FALSE(WriteText("S", "K", "2", path.c_str()));
  EXPECT_EQ(errno, ELOOP) << std::strerror(errno);
  EXPECT_LT(fault.calls(Call::open), 100) << "the write went round in a loop";
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A real full disk: a small tmpfs holding a file that the temp copy of a
// write can no longer fit beside.
TEST(WriteFailure, AFullDiskFailsTheWriteAndKeepsTheFile) {
  const TempDir dir;
  const std::string mount_point = dir.File("disk");
  std::filesystem::create_directory(mount_point);
  VARNHOLT_NEEDS(
      mount("varnholt-test", mount_point.c_str(), "tmpfs", 0, "size=256k") == 0,
      "cannot mount a tmpfs here (" << std::strerror(errno) << "); the full-disk case needs root");
  const std::string path = mount_point + "/process.ini";
  std::string text = "[SYSTEM]\r\nINDEX=1\r\n";
  while (text.size() < 160 * 1024) text += "; filler to take most of the disk\r\n";
  WriteFile(path, text);
  errno = 0;
  EXPECT_FALSE(WriteText("SYSTEM", "INDEX", "2", path.c_str()));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(ReadFile(path), text);
  EXPECT_EQ(FileCount(dir), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mount_point),
                          std::filesystem::directory_iterator()),
            1);
  umount(mount_point.c_str());
}

}  // namespace
}  // namespace varnholt::profile
