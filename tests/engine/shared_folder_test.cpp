// SPDX-License-Identifier: MIT
// A host that writes its process file in a folder it shares with another
// local user, as root and as a plain user: the other user can neither
// redirect, block nor weaken the write. Each situation is tried twice, once
// with a plain open(path, O_RDWR | O_CREAT) and once with the write: the
// write must reach what that open reaches, and fail where it fails, with
// its errno. The kernel's link protections are set for the test and put
// back after; they are global, so this test runs alone.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "support/child_process.h"
#include "support/fault_injection.h"
#include "support/file_attributes.h"
#include "support/prerequisite.h"
#include "support/temp_dir.h"
#include "varnholt.h"

namespace varnholt::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;  // the other user
constexpr uid_t kUser = 4242;     // the host, when it is not root
constexpr gid_t kGroup = 4343;    // of the group-writable folders, with both in it
constexpr char kBefore[] = "[SYSTEM]\r\nINSTALLSTATUS=3\r\n";
constexpr char kAfter[] = "[SYSTEM]\r\nINSTALLSTATUS=7\r\n";

// A kernel setting under /proc/sys, changed for the test's life.
class Sysctl {
 public:
  Sysctl(const std::string& name, const std::string& value) : path_("/proc/sys/fs/" + name) {
    std::ifstream(path_) >> old_;
    std::ofstream(path_) << value;
    std::string now;
    std::ifstream(path_) >> now;
    set_ = !old_.empty() && now == value;
  }
  ~Sysctl() {
    if (!old_.empty()) std::ofstream(path_) << old_;
  }
  Sysctl(const Sysctl&) = delete;
  Sysctl& operator=(const Sysctl&) = delete;
  bool set() const { return set_; }

 private:
  std::string path_;
  std::string old_;
  bool set_ = false;
};

// The folders of one try, under a private root: `shared` is sticky and
// open to all as /tmp is, `group` sticky and open to the group, `open` open
// to the group without the sticky bit, and `own` the host's alone.
struct Folders {
  fs::path shared, group, open, own;
};

std::string Put(const fs::path& path, uid_t owner, gid_t group, mode_t mode,
                const std::string& bytes = kBefore) {
  WriteFile(path.string(), bytes);
  return chown(path.c_str(), owner, group) == 0 && chmod(path.c_str(), mode) == 0 ? path.string()
                                                                                  : "";
}

// A symlink as `owner` made it.
std::string Plant(const fs::path& link, const fs::path& target, uid_t owner) {
  fs::create_symlink(target, link);
  return lchown(link.c_str(), owner, owner) == 0 ? link.string() : "";
}

// Has `user` try to make a hard link at `link` to `target`.
void LinkAs(uid_t user, const fs::path& target, const fs::path& link) {
  const pid_t child = fork();
  if (child == 0) {
    _exit(setresgid(user, user, user) == 0 && setresuid(user, user, user) == 0 &&
                  ::link(target.c_str(), link.c_str()) == 0
              ? 0
              : 1);
  }
  waitpid(child, nullptr, 0);
}

enum class Write { kRenamed, kInPlace };

struct Row {
  const char* name;
  // Builds the situation for `host` and returns the path the host loads,
  // empty when it cannot be built here.
  std::function<std::string(const Folders&, uid_t host)> setup;
  // The file that open() reaches, when it does: the one the write changes.
  std::function<fs::path(const Folders&)> reached;
  Write root_write;
  Write user_write;
  bool held = false;  // another user holds a shared lock on the file for ever
  // What a write by rename removes: the temp file the host's killed write
  // left at the file's temp name. A write in place leaves it.
  std::function<fs::path(const Folders&)> cleared = nullptr;
};

// A file at the temp name of p.ini, and p.ini: both the host's.
std::string LeftByAKilledWrite(const fs::path& folder, uid_t host) {
  if (Put(folder / ".p.ini.vhtmp", host, host, 0644, "[SYSTEM]\r\nINSTALLST").empty()) return "";
  return Put(folder / "p.ini", host, host, 0644);
}

const Row kRows[] = {
    {"the host's own file",
     [](const Folders& f, uid_t host) { return Put(f.shared / "p.ini", host, host, 0644); },
     [](const Folders& f) { return f.shared / "p.ini"; }, Write::kRenamed, Write::kRenamed},
    {"a link planted to the host's file elsewhere",
     [](const Folders& f, uid_t host) {
       if (Put(f.own / "v.ini", host, host, 0600).empty()) return std::string();
       return Plant(f.shared / "p.ini", f.own / "v.ini", kNobody);
     },
     [](const Folders& f) { return f.own / "v.ini"; }, Write::kRenamed, Write::kRenamed},
    {"a link planted to nowhere, into the host's own folder",
     [](const Folders& f, uid_t) { return Plant(f.shared / "p.ini", f.own / "new.ini", kNobody); },
     [](const Folders& f) { return f.own / "new.ini"; }, Write::kRenamed, Write::kRenamed},
    {"another user's file, open to all",
     [](const Folders& f, uid_t) { return Put(f.shared / "p.ini", kNobody, kNobody, 0666); },
     [](const Folders& f) { return f.shared / "p.ini"; }, Write::kRenamed, Write::kInPlace},
    {"another user's file in a sticky folder of the group",
     [](const Folders& f, uid_t) { return Put(f.group / "p.ini", kNobody, kGroup, 0666); },
     [](const Folders& f) { return f.group / "p.ini"; }, Write::kRenamed, Write::kInPlace},
    // Without the sticky bit any member may replace the file or plant a
    // link, and the kernel does not protect the folder: the write still
    // reaches just what open() reaches.
    {"a link planted in a folder of the group",
     [](const Folders& f, uid_t host) {
       if (Put(f.own / "v.ini", host, host, 0600).empty()) return std::string();
       return Plant(f.open / "p.ini", f.own / "v.ini", kNobody);
     },
     [](const Folders& f) { return f.own / "v.ini"; }, Write::kRenamed, Write::kRenamed},
    {"files planted at the temp names of older writers",
     [](const Folders& f, uid_t host) {
       if (Put(f.shared / "p.ini.vhtmp", kNobody, kNobody, 0666).empty() ||
           Plant(f.shared / ".vhtmp-0123456789abcdef", f.own / "x.ini", kNobody).empty()) {
         return std::string();
       }
       return Put(f.shared / "p.ini", host, host, 0644);
     },
     [](const Folders& f) { return f.shared / "p.ini"; }, Write::kRenamed, Write::kRenamed},
    // The file's temp name holds what the host's killed write left: the
    // next write by rename removes it, one in place leaves it. Anything
    // else there is someone else's and stays; the write takes a random
    // name beside it.
    {"a temp file the host's killed write left",
     [](const Folders& f, uid_t host) { return LeftByAKilledWrite(f.shared, host); },
     [](const Folders& f) { return f.shared / "p.ini"; }, Write::kRenamed, Write::kRenamed, false,
     [](const Folders& f) { return f.shared / ".p.ini.vhtmp"; }},
    {"a temp file the host's killed write left, in a folder it may write but not read",
     [](const Folders& f, uid_t host) {
       const fs::path drop = f.shared / "drop";
       if (!fs::create_directory(drop) || chmod(drop.c_str(), 01733) != 0) return std::string();
       return LeftByAKilledWrite(drop, host);
     },
     [](const Folders& f) { return f.shared / "drop" / "p.ini"; }, Write::kRenamed, Write::kInPlace,
     false, [](const Folders& f) { return f.shared / "drop" / ".p.ini.vhtmp"; }},
    {"another user's file at the host's temp name",
     [](const Folders& f, uid_t host) {
       if (Put(f.shared / ".p.ini.vhtmp", kNobody, kNobody, 0666).empty()) return std::string();
       return Put(f.shared / "p.ini", host, host, 0644);
     },
     [](const Folders& f) { return f.shared / "p.ini"; }, Write::kRenamed, Write::kRenamed},
    {"a link planted at the host's temp name, to the host's file elsewhere",
     [](const Folders& f, uid_t host) {
       if (Put(f.own / "v.ini", host, host, 0600).empty() ||
           Plant(f.shared / ".p.ini.vhtmp", f.own / "v.ini", kNobody).empty()) {
         return std::string();
       }
       return Put(f.shared / "p.ini", host, host, 0644);
     },
     [](const Folders& f) { return f.shared / "p.ini"; }, Write::kRenamed, Write::kRenamed},
    {"a second link another user made at the host's temp name, of a file of the host's",
     [](const Folders& f, uid_t host) {
       const std::string other = Put(f.shared / "o.ini", host, host, 0666);
       if (other.empty()) return std::string();
       LinkAs(kNobody, other, f.shared / ".p.ini.vhtmp");
       if (!fs::exists(f.shared / ".p.ini.vhtmp")) return std::string();
       return Put(f.shared / "p.ini", host, host, 0644);
     },
     [](const Folders& f) { return f.shared / "p.ini"; }, Write::kRenamed, Write::kRenamed},
    // A second link sends every later write in place, where readers can see
    // a mix; fs.protected_hardlinks keeps another user from making one to
    // a file they may not read and write, and only to such a file.
    {"a hard link another user tries to make to the host's file",
     [](const Folders& f, uid_t host) {
       const std::string name = Put(f.shared / "p.ini", host, host, 0644);
       if (!name.empty()) LinkAs(kNobody, name, f.shared / "l.ini");
       return name;
     },
     [](const Folders& f) { return f.shared / "p.ini"; }, Write::kRenamed, Write::kRenamed},
    {"a hard link another user makes to a file of the host's they may read and write",
     [](const Folders& f, uid_t host) {
       const std::string name = Put(f.shared / "p.ini", host, host, 0666);
       if (name.empty()) return name;
       LinkAs(kNobody, name, f.shared / "l.ini");
       return fs::exists(f.shared / "l.ini") ? name : std::string();
     },
     [](const Folders& f) { return f.shared / "p.ini"; }, Write::kInPlace, Write::kInPlace},
    {"a shared lock held for ever by another user",
     [](const Folders& f, uid_t host) { return Put(f.shared / "p.ini", host, host, 0644); },
     [](const Folders& f) { return f.shared / "p.ini"; }, Write::kRenamed, Write::kRenamed, true},
    {"a bind-mounted file",
     [](const Folders& f, uid_t host) {
       const std::string source = Put(f.own / "source.ini", host, host, 0644);
       const std::string name = Put(f.shared / "p.ini", host, host, 0644, "");
       if (source.empty() || name.empty() ||
           mount(source.c_str(), name.c_str(), nullptr, MS_BIND, nullptr) != 0) {
         return std::string();
       }
       return name;
     },
     [](const Folders& f) { return f.own / "source.ini"; }, Write::kInPlace, Write::kInPlace},
    // A drop box: all may create files, none may list it. A rename there
    // could not be made durable, since only a folder open for reading can
    // be synced.
    {"the host's own file in a folder it may write but not read",
     [](const Folders& f, uid_t host) {
       const fs::path drop = f.shared / "drop";
       if (!fs::create_directory(drop) || chmod(drop.c_str(), 01733) != 0) return std::string();
       return Put(drop / "p.ini", host, host, 0644);
     },
     [](const Folders& f) { return f.shared / "drop" / "p.ini"; }, Write::kRenamed,
     Write::kInPlace},
    {"inode flags",
     [](const Folders& f, uid_t host) {
       const std::string name = Put(f.shared / "p.ini", host, host, 0644);
       return SetInodeFlags(name, FS_NODUMP_FL | FS_NOATIME_FL) ? name : "";
     },
     [](const Folders& f) { return f.shared / "p.ini"; }, Write::kRenamed, Write::kRenamed},
};

// What an entry is, a link not followed: its identity, and its bytes (a
// regular file's; a link's target).
struct State {
  FileIdentity identity;
  std::string bytes;
  bool operator==(const State&) const = default;
};

State StateOf(const fs::path& path) {
  State state{IdentityOf(path.string(), Links::kNotFollowed), {}};
  if (S_ISLNK(state.identity.mode)) state.bytes = fs::read_symlink(path).string();
  if (S_ISREG(state.identity.mode)) state.bytes = ReadFile(path.string());
  return state;
}

// Every entry under `root`, as it is.
std::map<fs::path, State> Snapshot(const fs::path& root) {
  std::map<fs::path, State> states;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    states[entry.path()] = StateOf(entry.path());
  }
  return states;
}

struct Answer {
  int result = -1;
  int error = 0;
};

// Runs `body` as `user` (root stays root) in a child process, with the
// groups of the test's folders and the test's clock, so that a wait for a
// lock ends at once.
Answer AsUser(uid_t user, const std::function<Answer()>& body) {
  return InChild<Answer>([&] {
           if (!BecomeUser(user, {kGroup})) _exit(3);
           FakeClock::Use();
           return body();
         })
      .value_or(Answer{});
}

// Another user's shared lock on `path`, held until the end of its scope.
class Holder {
 public:
  explicit Holder(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int fd =
          setresgid(kNobody, kNobody, kNobody) == 0 && setresuid(kNobody, kNobody, kNobody) == 0
              ? open(path.c_str(), O_RDONLY)
              : -1;
      const char held = fd >= 0 && flock(fd, LOCK_SH) == 0 ? 1 : 0;
      if (write(ready[1], &held, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    char held = 0;
    held_ = read(ready[0], &held, 1) == 1 && held == 1;
    close(ready[0]);
    close(ready[1]);
  }
  ~Holder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

class SharedFolder : public ::testing::TestWithParam<int> {};

TEST_P(SharedFolder, AnotherUserCanNeitherRedirectNorBlockNorWeakenAWrite) {
  VARNHOLT_NEEDS(geteuid() == 0, "the shared folder needs root, to act as two users");
  const Sysctl symlinks("protected_symlinks", "1");
  const Sysctl hardlinks("protected_hardlinks", "1");
  const Sysctl regular("protected_regular", std::to_string(GetParam()));
  VARNHOLT_NEEDS(symlinks.set() && hardlinks.set() && regular.set(),
                 "cannot set fs.protected_symlinks, protected_hardlinks and "
                 "fs.protected_regular here");
  std::string missing;
  for (const uid_t host : {uid_t{0}, kUser}) {
    for (const Row& row : kRows) {
      SCOPED_TRACE(::testing::Message() << row.name << ", host " << (host ? "a plain user" : "root")
                                        << ", protected_regular=" << GetParam());
      // The same situation twice: for the plain open, then for the write.
      std::optional<Answer> opened;
      for (const bool writing : {false, true}) {
        const TempDir dir;
        chmod(dir.path().c_str(), 0755);
        const Folders f{dir.path() / "shared", dir.path() / "group", dir.path() / "open",
                        dir.path() / "own"};
        for (const auto& [folder, owner, group, mode] :
             {std::tuple{f.shared, uid_t{0}, gid_t{0}, mode_t{01777}},
              std::tuple{f.group, uid_t{0}, kGroup, mode_t{01770}},
              std::tuple{f.open, uid_t{0}, kGroup, mode_t{0770}},
              std::tuple{f.own, host, host, mode_t{0700}}}) {
          fs::create_directory(folder);
          ASSERT_EQ(chown(folder.c_str(), owner, group), 0);
          ASSERT_EQ(chmod(folder.c_str(), mode), 0);
        }
        const std::string path = row.setup(f, host);
        if (path.empty()) {
          missing += std::string(missing.empty() ? "" : "; ") + row.name;
          break;
        }
        const fs::path reached = row.reached(f);
        const std::map<fs::path, State> before = Snapshot(dir.path());
        std::optional<Holder> holder;
        if (row.held) {
          holder.emplace(path);
          ASSERT_TRUE(holder->held());
        }
        if (!writing) {
          opened = AsUser(host, [&] {
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            return Answer{fd >= 0 ? 1 : 0, fd >= 0 ? 0 : errno};
          });
        } else {
          const Answer wrote = AsUser(host, [&] {
            if (LoadFile(path.c_str()) != 1) return Answer{};
            errno = 0;
            const int result = SetInstallStatus(7);
            return Answer{result != 0 ? 1 : 0, errno};
          });
          std::map<fs::path, State> after = Snapshot(dir.path());
          const State reached_after = StateOf(reached);
          umount(path.c_str());
          if (opened->result == 0 || row.held) {
            // Refused: as the open was, or for the lock; nothing changed.
            EXPECT_EQ(wrote.result, 0);
            EXPECT_EQ(wrote.error, row.held ? EWOULDBLOCK : opened->error)
                << std::strerror(wrote.error) << ", open gave " << std::strerror(opened->error);
            EXPECT_EQ(after, before);
          } else {
            EXPECT_EQ(wrote.result, 1) << std::strerror(wrote.error);
            EXPECT_EQ(reached_after.bytes, kAfter);
            const State was = before.count(reached) ? before.at(reached) : State{};
            if (was.identity.exists) {
              EXPECT_EQ(reached_after.identity.owner, was.identity.owner);
              EXPECT_EQ(reached_after.identity.mode, was.identity.mode);
              EXPECT_EQ(reached_after.identity.flags, was.identity.flags);
              const Write road = host == 0 ? row.root_write : row.user_write;
              EXPECT_EQ(reached_after.identity.inode == was.identity.inode,
                        road == Write::kInPlace);
            } else {
              EXPECT_EQ(reached_after.identity.owner, host) << "created as the host";
            }
            // Everything else as it was, but the reached file's other
            // links, and the killed write's temp file a write by rename
            // removes.
            std::map<fs::path, State> others = before;
            for (auto* states : {&after, &others}) {
              std::erase_if(*states, [&](const auto& entry) {
                return entry.first == reached || entry.first == path ||
                       (was.identity.exists && entry.second.identity.inode == was.identity.inode);
              });
            }
            if (row.cleared) {
              const Write road = host == 0 ? row.root_write : row.user_write;
              EXPECT_EQ(StateOf(row.cleared(f)).identity.exists, road == Write::kInPlace);
              others.erase(row.cleared(f));
              after.erase(row.cleared(f));
            }
            EXPECT_EQ(after, others);
            EXPECT_EQ(StateOf(path).identity.exists, true);
          }
        }
      }
    }
  }
  VARNHOLT_NEEDS(missing.empty(), "cannot build " << missing);
}

// Debian's procps sets protected_regular to 2; the kernel's default is 0,
// and 1 leaves the group's sticky folders unprotected.
INSTANTIATE_TEST_SUITE_P(ProtectedRegular, SharedFolder, ::testing::Values(1, 2));

}  // namespace
}  // namespace varnholt::testing
