// SPDX-License-Identifier: MIT
// Every system call of the write path failing in turn: a write either fails
// and leaves the file as it was, with errno naming the fault, or succeeds
// with the data durable and the file's identity kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

#include "profile/profile.h"
#include "support/fault_injection.h"
#include "support/file_attributes.h"
#include "support/prerequisite.h"
#include "support/temp_dir.h"

namespace varnholt::profile {
namespace {

using namespace varnholt::testing;

ino_t InodeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The names in `dir`.
std::set<std::string> Entries(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The temp name of writes of process.ini, and whether `name` is one that
// a write may give its temp file: that, or a random one.
constexpr char kOwnTemp[] = ".process.ini.vhtmp";
bool IsTempName(const std::string& name) {
  return name == kOwnTemp || name.starts_with(".vhtmp-");
}

struct Scenario {
  const char* name;
  std::string before;  // empty: no file
  std::string after;
  // Makes the file from `before` at `path` as the scenario needs it, and
  // returns the path to write through.
  std::function<std::string(const TempDir&, const std::string& path)> prepare;
  // Changes calls of the seam, over the counting ones, for the whole
  // scenario: how the machine differs.
  std::function<void(const std::string& path)> machine = nullptr;
};

std::string AsItIs(const TempDir&, const std::string& path) {
  return path;
}

// What a writer killed between naming its temp file and the rename leaves.
std::string KilledWritersTemp(const TempDir& dir, const std::string& path) {
  WriteFile((dir.path() / kOwnTemp).string(), "[S]\nK=");
  return path;
}

std::string SetIdBits(const TempDir&, const std::string& path) {
  return chmod(path.c_str(), 06750) == 0 ? path : std::string();
}

std::string HardLinked(const TempDir& dir, const std::string& path) {
  const std::string other = dir.File("other.ini");
  std::filesystem::remove(other);
  std::filesystem::create_hard_link(path, other);
  return path;
}

// The names of the files that writes created with O_EXCL.
std::vector<std::string> created_names;

// Where an unnamed file (O_TMPFILE) is refused with `error`: EOPNOTSUPP
// from a file system without them, EISDIR from an older kernel, EACCES
// from a folder this process may not write.
std::function<void(const std::string&)> UnnamedFilesRefused(int error) {
  return [error](const std::string&) {
    static decltype(Sys().openat) counted;
    static int refusal;
    counted = Sys().openat;
    refusal = error;
    Sys().openat = [](int folder, const char* path, int flags, mode_t mode) {
      if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = refusal;
        return -1;
      }
      if ((flags & O_EXCL) != 0 && folder != AT_FDCWD) created_names.push_back(path);
      return counted(folder, path, flags, mode);
    };
  };
}

// A system without /proc, through which an unnamed file is named.
void NoProc(const std::string&) {
  static decltype(Sys().statx) counted;
  static decltype(Sys().openat) opened;
  counted = Sys().statx;
  opened = Sys().openat;
  Sys().statx = [](int folder, const char* path, int flags, unsigned int mask,
                   struct statx* status) {
    if (std::string_view(path).starts_with("/proc/")) {
      errno = ENOENT;
      return -1;
    }
    return counted(folder, path, flags, mask, status);
  };
  Sys().openat = [](int folder, const char* path, int flags, mode_t mode) {
    if ((flags & O_EXCL) != 0 && folder != AT_FDCWD) created_names.push_back(path);
    return opened(folder, path, flags, mode);
  };
}

// A file system that refuses the new file an inode flag the old one has.
void FlagsRefused(const std::string&) {
  static decltype(Sys().ioctl) counted;
  counted = Sys().ioctl;
  Sys().ioctl = [](int fd, unsigned long request, int* flags) {
    if (request == static_cast<unsigned long>(FS_IOC_SETFLAGS)) {
      errno = EPERM;
      return -1;
    }
    return counted(fd, request, flags);
  };
}

std::string WithNoDump(const TempDir&, const std::string& path) {
  return SetInodeFlags(path, FS_NODUMP_FL) ? path : std::string();
}

// A bind mount on the file's name, of a file beside it.
std::string BindMounted(const TempDir& dir, const std::string& path) {
  const std::string source = dir.File("source.ini");
  std::filesystem::rename(path, source);
  WriteFile(path, "");
  if (mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) return std::string();
  return path;
}

// A kernel that does not tell which names are mount points.
void MountPointsUntold(const std::string&) {
  static decltype(Sys().statx) counted;
  counted = Sys().statx;
  Sys().statx = [](int folder, const char* path, int flags, unsigned int mask,
                   struct statx* status) {
    const int result = counted(folder, path, flags, mask, status);
    status->stx_attributes_mask &= ~static_cast<uint64_t>(STATX_ATTR_MOUNT_ROOT);
    status->stx_attributes &= ~static_cast<uint64_t>(STATX_ATTR_MOUNT_ROOT);
    return result;
  };
}

// Another reader's lock on the file, let go at the writer's first pause.
void LockedForAMoment(const std::string& path) {
  static int holder = -1;
  static decltype(Sys().nanosleep) counted;
  holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  flock(holder, LOCK_SH);
  counted = Sys().nanosleep;
  Sys().nanosleep = [](const struct timespec* wait, struct timespec* left) {
    if (holder >= 0) close(holder);
    holder = -1;
    return counted(wait, left);
  };
}

// The sweep's rules come from what the file and errno show, not from how
// the engine is built: a write that reports success shows the new bytes
// by the road a write without faults took (a new inode by rename, the old
// one in place) and the file's identity; one that reports failure names
// the injected error and shows the old bytes, or the new ones if they were
// in the file when the fault struck (their sync failed). A missing file may
// be left empty. EINTR is never reported, a failed sync never hidden, and
// no entry of the folder is added or removed.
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
      {"a file at the old fixed temp name", "[S]\nK=1\n", "[S]\nK=2\n",
       [](const TempDir&, const std::string& path) {
         WriteFile(path + ".vhtmp", "[S]\nK=");
         return path;
       }},
      {"a temp file a killed write left", "[S]\nK=1\n", "[S]\nK=2\n", KilledWritersTemp},
      {"a temp file a killed write left, no unnamed temp files", "[S]\nK=1\n", "[S]\nK=2\n",
       KilledWritersTemp, UnnamedFilesRefused(EOPNOTSUPP)},
      {"a folder at the temp name", "[S]\nK=1\n", "[S]\nK=2\n",
       [](const TempDir& dir, const std::string& path) {
         std::filesystem::create_directory(dir.path() / kOwnTemp);
         return path;
       }},
      // The set-ID bits, which the kernel clears as data is written, are
      // set again after it, by either road.
      {"set-ID bits", "[S]\nK=1\n", "[S]\nK=2\n", SetIdBits},
      {"set-ID bits, in place", "[S]\nK=1\n", "[S]\nK=2\n",
       [](const TempDir& dir, const std::string& path) {
         return SetIdBits(dir, HardLinked(dir, path));
       }},
      {"in place, longer", "[S]\nA=1\n", "[S]\nA=1\nK=2\n", HardLinked},
      {"in place, shorter", "[S]\nK=100\nB=1\n", "[S]\nK=2\nB=1\n", HardLinked},
      {"in place, the same length", "[S]\nK=1\nB=1\n", "[S]\nK=2\nB=1\n", HardLinked},
      // The new file inherits an ACL from the folder that the old one lacks,
      // and must lose it; the old one's own attribute and flags must come
      // along.
      {"attributes and flags", "[S]\nK=1\n", "[S]\nK=2\n",
       [&](const TempDir& dir, const std::string& path) {
         if (setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) !=
                 0 ||
             (removexattr(path.c_str(), "system.posix_acl_access") != 0 && errno != ENODATA) ||
             setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0 ||
             chmod(path.c_str(), 0640) != 0 || !SetInodeFlags(path, FS_NODUMP_FL)) {
           return std::string();
         }
         return path;
       }},
      {"no unnamed temp files", "[S]\nK=1\n", "[S]\nK=2\n", AsItIs,
       UnnamedFilesRefused(EOPNOTSUPP)},
      {"a lock held for a moment", "[S]\nK=1\n", "[S]\nK=2\n", AsItIs, LockedForAMoment},
      {"a bind mount the kernel does not tell of", "[S]\nK=1\n", "[S]\nK=2\n", BindMounted,
       MountPointsUntold},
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
      umount2(path.c_str(), MNT_DETACH);
      std::filesystem::remove(path);
      for (const std::string& name : Entries(dir)) {
        if (IsTempName(name)) std::filesystem::remove_all(dir.path() / name);
      }
      if (!s.before.empty()) WriteFile(path, s.before);
      written = s.prepare(dir, path);
    };
    reset();
    VARNHOLT_NEEDS(!written.empty(),
                   "no extended attributes, ACLs or inode flags in " << dir.path());
    std::set<std::string> entries = Entries(dir);
    // A killed writer's temp file is the next write's to remove: whether it
    // is there after a write depends on how far the write came.
    const bool left_over = std::filesystem::is_regular_file(dir.path() / kOwnTemp);
    if (left_over) entries.erase(kOwnTemp);
    const FileIdentity identity = IdentityKeptByRename(path);
    std::array<int, kCalls> baseline{};
    ino_t inode = InodeOf(path);
    bool renamed = false;
    {
      const FaultInjection counting;
      if (s.machine) s.machine(path);
      ASSERT_TRUE(WriteText("S", "K", "2", written.c_str())) << std::strerror(errno);
      baseline = counting.counts();
      renamed = InodeOf(path) != inode;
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
          inode = InodeOf(path);
          bool stored = false;
          int reason = 0;
          bool new_bytes_at_fault = false;
          bool temp_named_at_fault = false;
          {
            const FaultInjection fault({{call, occurrence, error}}, [&](const Fault&) {
              std::error_code none;
              new_bytes_at_fault = std::filesystem::exists(path, none) && ReadFile(path) == s.after;
              for (const std::string& name : Entries(dir)) {
                temp_named_at_fault =
                    temp_named_at_fault || (IsTempName(name) && !entries.count(name));
              }
            });
            if (s.machine) s.machine(path);
            errno = 0;
            stored = WriteText("S", "K", "2", written.c_str());
            reason = errno;
            ASSERT_EQ(fault.hits(), 1);
          }
          ++injected;
          reached.insert(call);
          const bool present = std::filesystem::exists(path);
          const std::string now = present ? ReadFile(path) : "<missing>";
          const bool kept = s.before.empty() || IdentityKeptByRename(path) == identity;
          bool ok = false;
          if (stored) {
            ok = error != 0 ? now == s.after && kept && (InodeOf(path) != inode) == renamed &&
                                  (error == EINTR || call != Call::fsync)
                            : now == s.after && kept;
          } else {
            const bool old_bytes = s.before.empty() ? !present || now.empty() : now == s.before;
            ok = error != EINTR && error != 0 && reason == error && kept &&
                 (old_bytes || (new_bytes_at_fault && now == s.after));
          }
          std::set<std::string> now_entries = Entries(dir);
          if (s.before.empty() && present) now_entries.erase("process.ini");
          if (left_over) now_entries.erase(kOwnTemp);
          // A named temp file stays when its removal, or the check that the
          // name is still its own, fails: nothing else can be done.
          if (temp_named_at_fault &&
              (call == Call::unlinkat || call == Call::statx || call == Call::fstat)) {
            std::erase_if(now_entries, [&](const std::string& name) {
              return IsTempName(name) && !entries.count(name);
            });
          }
          const bool clean = now_entries == (s.before.empty() ? std::set<std::string>{} : entries);
          EXPECT_TRUE(ok) << (stored ? "reported stored" : "reported failed with ")
                          << (stored ? "" : std::strerror(reason)) << ", file now "
                          << ::testing::PrintToString(now);
          EXPECT_TRUE(clean) << "an entry was left behind or removed: "
                             << ::testing::PrintToString(Entries(dir));
          if (!ok || !clean) ++mishandled;
        }
      }
    }
    umount2(path.c_str(), MNT_DETACH);
  }
  for (std::size_t c = 0; c < kCalls; ++c) {
    EXPECT_TRUE(reached.count(Call(c))) << Name(Call(c)) << " never failed in the sweep";
  }
  ReportFigure("fault points injected: " + std::to_string(injected) + " over " +
               std::to_string(reached.size()) + " of " + std::to_string(kCalls) +
               " system calls, failures mishandled: " + std::to_string(mishandled));
}

// Each reason to write into the file itself rather than replace it: the
// write is stored, the inode stays, nothing is left beside the file.
TEST(WriteFailure, EachReasonToWriteInPlaceKeepsTheInode) {
  const Scenario cases[] = {
      {"another link", "[S]\nK=1\n", "[S]\nK=2\n", HardLinked},
      {"a mount point", "[S]\nK=1\n", "[S]\nK=2\n", BindMounted},
      {"a mount point the kernel does not tell of", "[S]\nK=1\n", "[S]\nK=2\n", BindMounted,
       MountPointsUntold},
      {"a folder that takes no new file", "[S]\nK=1\n", "[S]\nK=2\n", AsItIs,
       UnnamedFilesRefused(EACCES)},
      {"inode flags the new file cannot carry", "[S]\nK=1\n", "[S]\nK=2\n", WithNoDump,
       FlagsRefused},
  };
  for (const Scenario& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string path = dir.File("process.ini");
    WriteFile(path, c.before);
    const std::string written = c.prepare(dir, path);
    VARNHOLT_NEEDS(!written.empty(), "cannot build " << c.name << ": " << std::strerror(errno));
    const std::set<std::string> entries = Entries(dir);
    const ino_t inode = InodeOf(path);
    {
      const FaultInjection counting;
      if (c.machine) c.machine(path);
      EXPECT_TRUE(WriteText("S", "K", "2", written.c_str())) << std::strerror(errno);
    }
    EXPECT_EQ(ReadFile(path), c.after);
    EXPECT_EQ(InodeOf(path), inode);
    EXPECT_EQ(Entries(dir), entries);
    umount2(path.c_str(), MNT_DETACH);
  }
}

// Where no unnamed file can be made or named, the temp file is made at the
// file's temp name at once, and gone after the write.
TEST(WriteFailure, WithoutUnnamedFilesTheTempFileHasTheFilesTempName) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> machine;
  } cases[] = {
      {"a file system without them", UnnamedFilesRefused(EOPNOTSUPP)},
      {"an older kernel", UnnamedFilesRefused(EISDIR)},
      {"no /proc", NoProc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string path = dir.File("process.ini");
    WriteFile(path, "[S]\nK=1\n");
    created_names.clear();
    for (const char* value : {"2", "3"}) {
      const ino_t inode = InodeOf(path);
      const FaultInjection counting;
      c.machine(path);
      EXPECT_TRUE(WriteText("S", "K", value, path.c_str())) << std::strerror(errno);
      EXPECT_NE(InodeOf(path), inode) << "not written by rename";
    }
    EXPECT_EQ(ReadFile(path), "[S]\nK=3\n");
    EXPECT_EQ(Entries(dir), std::set<std::string>{"process.ini"});
    EXPECT_EQ(created_names, (std::vector<std::string>{kOwnTemp, kOwnTemp}));
  }
}

// A killed writer's temp file at the file's temp name is removed by the
// next write by rename, and only that: anything else there stays as it
// is, not followed, and the write takes a random name beside it. By either
// road to the name: linking an unnamed file, or creating it at once.
TEST(WriteFailure, OnlyAKilledWritersTempFileAtTheTempNameIsRemoved) {
  static int held = -1;
  const struct {
    const char* name;
    // Puts something at `temp`, beside the file at `path`; false when it
    // cannot be built here.
    std::function<bool(const std::string& temp, const std::string& path)> plant;
    bool removed;
  } cases[] = {
      {"a killed writer's temp file",
       [](const std::string& temp, const std::string&) {
         WriteFile(temp, "[S]\nK=");
         return true;
       },
       true},
      {"a folder",
       [](const std::string& temp, const std::string&) {
         return std::filesystem::create_directory(temp);
       },
       false},
      {"a symlink to a file",
       [](const std::string& temp, const std::string& path) {
         WriteFile(path + ".other", "[S]\nK=");
         std::filesystem::create_symlink(path + ".other", temp);
         return true;
       },
       false},
      {"a second link of another file",
       [](const std::string& temp, const std::string& path) {
         WriteFile(path + ".other", "[S]\nK=");
         std::filesystem::create_hard_link(path + ".other", temp);
         return true;
       },
       false},
      {"a file of another owner",
       [](const std::string& temp, const std::string&) {
         WriteFile(temp, "[S]\nK=");
         return chown(temp.c_str(), 65534, 65534) == 0;
       },
       false},
      // A live writer holds its temp file locked; here a reader's lock.
      {"a locked file",
       [](const std::string& temp, const std::string&) {
         WriteFile(temp, "[S]\nK=");
         held = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
         return held >= 0 && flock(held, LOCK_SH) == 0;
       },
       false},
  };
  std::string missing;
  for (const bool unnamed : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (unnamed ? "" : ", no unnamed temp files"));
      const TempDir dir;
      const std::string path = dir.File("process.ini");
      const std::string temp = dir.File(kOwnTemp);
      WriteFile(path, "[S]\nK=1\n");
      if (!c.plant(temp, path)) {
        missing += std::string(missing.empty() ? "" : "; ") + c.name;
        continue;
      }
      std::set<std::string> beside = Entries(dir);
      const ino_t inode = InodeOf(path);
      const ino_t planted = InodeOf(temp);
      {
        const FaultInjection counting;
        if (!unnamed) UnnamedFilesRefused(EOPNOTSUPP)(path);
        EXPECT_TRUE(WriteText("S", "K", "2", path.c_str())) << std::strerror(errno);
        EXPECT_EQ(counting.calls(Call::getrandom), c.removed ? 0 : 1);
      }
      if (held >= 0) close(held);
      held = -1;
      EXPECT_EQ(ReadFile(path), "[S]\nK=2\n");
      EXPECT_NE(InodeOf(path), inode) << "not written by rename";
      if (c.removed) beside.erase(kOwnTemp);
      EXPECT_EQ(Entries(dir), beside);
      if (!c.removed) {
        EXPECT_EQ(InodeOf(temp), planted);
        if (!std::filesystem::is_directory(temp)) {
          EXPECT_EQ(ReadFile(temp), "[S]\nK=");
        }
      }
    }
  }
  VARNHOLT_NEEDS(missing.empty(), "cannot build " << missing);
}

// A write removes at most one file at the temp name: where another
// killed writer's file is there again by the second try, the write takes a
// random name and leaves it.
TEST(WriteFailure, AWriteRemovesAtMostOneFileAtTheTempName) {
  static std::string temp;
  static bool again;
  static decltype(Sys().unlinkat) counted;
  const TempDir dir;
  const std::string path = dir.File("process.ini");
  temp = dir.File(kOwnTemp);
  again = true;
  WriteFile(path, "[S]\nK=1\n");
  KilledWritersTemp(dir, path);
  const FaultInjection counting;
  counted = Sys().unlinkat;
  Sys().unlinkat = [](int folder, const char* name, int flags) {
    const int result = counted(folder, name, flags);
    if (result == 0 && again && name == std::string_view(kOwnTemp)) WriteFile(temp, "[S]\nK=");
    again = false;
    return result;
  };
  EXPECT_TRUE(WriteText("S", "K", "2", path.c_str())) << std::strerror(errno);
  EXPECT_EQ(counting.calls(Call::unlinkat), 1);
  EXPECT_EQ(counting.calls(Call::getrandom), 1);
  EXPECT_EQ(ReadFile(path), "[S]\nK=2\n");
  EXPECT_EQ(Entries(dir), (std::set<std::string>{kOwnTemp, "process.ini"}));
  EXPECT_EQ(ReadFile(temp), "[S]\nK=");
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
    EXPECT_EQ(Entries(dir).size(), 1u) << "a temp file was left behind";
  }
}

// A write that created the file and then fails removes what it created,
// but only while the name still holds it: a file put at the name in the
// meantime (a prepared file moved there) is someone else's and stays.
TEST(WriteFailure, AFailedWriteRemovesOnlyTheFileItCreated) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced during the write" : "left alone");
    const TempDir dir;
    const std::string path = dir.File("process.ini");
    const std::string prepared = dir.File("prepared.ini");
    WriteFile(prepared, "[S]\nK=1\n");
    {
      const FaultInjection fault({{Call::fsync, 1, EIO}}, [&](const Fault&) {
        if (replaced) std::filesystem::rename(prepared, path);
      });
      errno = 0;
      EXPECT_FALSE(WriteText("S", "K", "2", path.c_str()));
      EXPECT_EQ(errno, EIO) << std::strerror(errno);
      EXPECT_EQ(fault.hits(), 1);
    }
    if (replaced) {
      EXPECT_EQ(ReadFile(path), "[S]\nK=1\n");
    } else {
      EXPECT_TRUE(!std::filesystem::exists(path) || ReadFile(path).empty());
    }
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
  EXPECT_EQ(Entries(dir).size(), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mount_point),
                          std::filesystem::directory_iterator()),
            1);
  umount(mount_point.c_str());
}

}  // namespace
}  // namespace varnholt::profile
