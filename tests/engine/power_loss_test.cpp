// SPDX-License-Identifier: MIT
// A power loss at any moment of a write. The kill trials keep the page
// cache, so they cannot see a missing or misplaced fsync; here every call
// by which a write changes a file or the folder is recorded through the
// engine's system-call seam, and from the record comes every folder a
// power loss after any of those calls, or after the call returned, could
// leave, under two models of the disk (crash_states.h has them in full):
//
// weak: an fsync of a file persists its earlier data, size and attributes;
//   of the folder, its earlier entry operations; entry operations persist
//   only after those they depend on, a rename whole; data persists in
//   aligned blocks, each wholly old or new; nothing else is ordered.
// ordered (ext4 data=ordered): metadata persists in order; newly allocated
//   data before the metadata that exposes it; overwrites of allocated
//   blocks in any order.
//
// Each with blocks of 4,096 and of 512 bytes. Up to kExhaustiveBound
// unpersisted operations every state is made; beyond, kSamples states
// drawn with kSeed. Every state whose file holds bytes no state before it
// held is made on the disk as a folder and read with the readers.
//
// By rename, the name holds exactly the old file or exactly the new one,
// bytes and identity, with nothing beside it but the write's own temp
// file; once the call returned, exactly the new file (the old one after a
// failed call). In place, old, new and torn states are counted; once the
// call returned, the new bytes. No reader fails on any state.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "profile/linux/system_calls.h"
#include "profile/profile.h"
#include "support/crash_record.h"
#include "support/crash_states.h"
#include "support/temp_dir.h"
#include "varnholt.h"

namespace varnholt::profile {
namespace {

using namespace varnholt::testing;

constexpr char kName[] = "process.ini";
constexpr uid_t kOwner = 1234;
constexpr gid_t kGroup = 2345;

const Model kModels[] = {
    {Model::Order::kWeak, 4096},
    {Model::Order::kWeak, 512},
    {Model::Order::kOrdered, 4096},
    {Model::Order::kOrdered, 512},
};

// A run of ten modules, over 4,096 bytes, so that a write spans blocks of
// either size.
std::string InitialText() {
  std::string text =
      "; a run of ten modules\r\n[SYSTEM]\r\nINDEX=1\r\nCOUNT=10\r\nDEBUG=0\r\n"
      "INSTALLSTATUS=1\r\nLOG_FILE=C:\\run\\run.log\r\n";
  for (int m = 0; m < 10; ++m) {
    const std::string n = std::to_string(m);
    text += "[" + n + "]\r\nNAME=Module " + n + "\r\nEXEPATH=C:\\run\\" + n +
            "\\setup.exe\r\nCOMMANDLINE=/quiet /log:C:\\run\\" + n + ".log\r\nTIMEOUT=600\r\n" +
            "DESCRIPTION=" + std::string(300, static_cast<char>('a' + m)) + "\r\n" +
            "REBOOT_COUNT=0\r\nFIRST_REBOOT_COUNT=0\r\nREDAYINSTALL=" + (m < 1 ? "4" : "0") +
            "\r\n";
  }
  return text;
}

// The kinds of write, each made on the process file at `path`.
struct WriteKind {
  const char* name;
  std::function<bool(const std::string& path)> write;
  bool creates = false;       // made where no file is yet
  bool keeps_length = false;  // in place, only the value's bytes differ
};

bool Bound(const std::string& path) {
  return LoadFile(path.c_str()) == 1;
}

const WriteKind kWrites[] = {
    {"a value changed", [](auto& p) { return WriteText("1", "TIMEOUT", "900", p.c_str()); }, false,
     true},
    {"a key added", [](auto& p) { return WriteText("2", "LOGFILE", "C:\\run\\2.txt", p.c_str()); }},
    {"a key removed", [](auto& p) { return RemoveText("1", "COMMANDLINE", p.c_str()); }},
    {"a section removed", [](auto& p) { return RemoveText("5", nullptr, p.c_str()); }},
    {"a new section", [](auto& p) { return WriteText("10", "NAME", "Late", p.c_str()); }},
    {"SetInstallStatus", [](auto& p) { return Bound(p) && SetInstallStatus(2) == 1; }, false, true},
    {"SetCurrentModuleChangeInfo",
     [](auto& p) {
       const ModuleChangeInfo info{1, 1, 4};
       return Bound(p) && SetCurrentModuleChangeInfo(&info) == 1;
     },
     false, true},
    {"a new file", [](auto& p) { return WriteText("SYSTEM", "INDEX", "0", p.c_str()); }, true},
};

// Stand-ins put in the seam above the recorder: what they do not pass on,
// the recorder never sees, as if the engine had not asked for it.
decltype(Sys().openat) openat_below;
decltype(Sys().statx) statx_below;
decltype(Sys().renameat) renameat_below;
decltype(Sys().fchown) fchown_below;
decltype(Sys().fsync) fsync_below;
int refusal = 0;

// A file system without unnamed files (EOPNOTSUPP), or a folder this
// process may not create a file in (EACCES).
void UnnamedFilesRefused(int error) {
  refusal = error;
  openat_below = Sys().openat;
  Sys().openat = [](int folder, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) != O_TMPFILE) return openat_below(folder, path, flags, mode);
    errno = refusal;
    return -1;
  };
}

// A folder this process may write but not read, as a drop box.
void FolderUnreadable() {
  openat_below = Sys().openat;
  Sys().openat = [](int folder, const char* path, int flags, mode_t mode) {
    if (std::strcmp(path, ".") != 0 || (flags & O_TMPFILE) == O_TMPFILE ||
        (flags & O_DIRECTORY) == 0) {
      return openat_below(folder, path, flags, mode);
    }
    errno = EACCES;
    return -1;
  };
}

// The name is a bind mount, as the kernel tells.
void MountPoint() {
  statx_below = Sys().statx;
  Sys().statx = [](int folder, const char* path, int flags, unsigned int mask,
                   struct statx* status) {
    const int result = statx_below(folder, path, flags, mask, status);
    if (result == 0 && std::strcmp(path, kName) == 0) {
      status->stx_attributes_mask |= STATX_ATTR_MOUNT_ROOT;
      status->stx_attributes |= STATX_ATTR_MOUNT_ROOT;
    }
    return result;
  };
}

// The name is a mount point the kernel did not tell of: the rename fails.
void MountPointUntold() {
  renameat_below = Sys().renameat;
  Sys().renameat = [](int from_folder, const char* from, int to_folder, const char* to) {
    if (std::strcmp(to, kName) != 0) return renameat_below(from_folder, from, to_folder, to);
    errno = EBUSY;
    return -1;
  };
}

// The new file cannot be given the old one's owner.
void OwnerRefused() {
  fchown_below = Sys().fchown;
  Sys().fchown = [](int, uid_t, gid_t) {
    errno = EPERM;
    return -1;
  };
}

// A rename that fails for no reason the engine can work around.
void RenameFails() {
  renameat_below = Sys().renameat;
  Sys().renameat = [](int, const char*, int, const char*) {
    errno = EIO;
    return -1;
  };
}

std::string HardLink(const std::string& path) {
  const std::string other = std::filesystem::path(path).parent_path() / "other.ini";
  std::filesystem::create_hard_link(path, other);
  return other;
}

// How a write is sent down one road.
struct Road {
  const char* name;
  bool in_place;
  std::function<void()> install;
  bool linked = false;  // the file has a second name
};

const Road kRoads[] = {
    {"by rename", false, [] {}},
    {"by rename, the temp file named at once", false, [] { UnnamedFilesRefused(EOPNOTSUPP); }},
    {"in place: another link", true, [] {}, true},
    {"in place: a mount point", true, MountPoint},
    {"in place: a mount point the kernel does not tell of", true, MountPointUntold},
    {"in place: a folder that takes no new file", true, [] { UnnamedFilesRefused(EACCES); }},
    {"in place: a folder it may not read", true, FolderUnreadable},
    {"in place: an identity the new file cannot carry", true, OwnerRefused},
};

// Broken writers, made from the engine by dropping one fsync on its way
// to the kernel.
void NoFileSync() {
  fsync_below = Sys().fsync;
  Sys().fsync = [](int fd) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return 0;
    return fsync_below(fd);
  };
}

void NoFolderSync() {
  fsync_below = Sys().fsync;
  Sys().fsync = [](int fd) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) return 0;
    return fsync_below(fd);
  };
}

// The sections and keys of a text, for reading every key.
std::vector<std::pair<std::string, std::string>> KeysOf(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> keys;
  std::istringstream lines(text);
  std::string section;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('[') && line.find(']') != std::string::npos) {
      section = line.substr(1, line.find(']') - 1);
    } else if (const auto equals = line.find('='); equals != std::string::npos) {
      keys.emplace_back(section, line.substr(0, equals));
    }
  }
  return keys;
}

// What the nine functions and the profile readers give for the file at
// `path`; empty when a reader failed.
std::string ReadAll(const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& keys) {
  std::ostringstream seen;
  bool read = LoadFile(path.c_str()) == 1 && FileIsUse() == 1;
  SystemModuleInfo system{};
  ModuleChangeInfo counters{};
  ModuleInvariableInfo module{};
  read = read && GetCurrentSystemModuleInfo(&system) == 1 &&
         GetCurrentModuleChangeInfo(&counters) == 1 && GetCurrentModuleInvariableInfo(&module) == 1;
  seen << system.INDEX << ' ' << system.INSTALLSTATUS << ' ' << counters.REDAYINSTALL << ' '
       << module.NAME << '\n';
  for (int32_t index = -1; read && index <= 10; ++index) {
    read =
        GetModuleChangeInfo(index, &counters) == 1 && GetModuleInvariableInfo(index, &module) == 1;
    seen << counters.REBOOT_COUNT << counters.FIRST_REBOOT_COUNT << counters.REDAYINSTALL
         << module.NAME << module.EXEPATH << '\n';
  }
  for (const auto& [section, key] : keys) {
    char text[260];
    ReadText(section.c_str(), key.c_str(), text, sizeof text, path.c_str());
    seen << text << '\n';
  }
  return read ? seen.str() : std::string();
}

// Makes `folder` on the disk at `at`, names that share an inode as links.
void Make(const Folder& folder, const std::filesystem::path& at) {
  std::filesystem::remove_all(at);
  std::filesystem::create_directories(at);
  std::map<int, std::string> made;
  for (const auto& [name, id] : folder.entries) {
    const std::string path = at / name;
    if (const auto first = made.find(id); first != made.end()) {
      std::filesystem::create_hard_link(first->second, path);
      continue;
    }
    WriteFile(path, folder.inodes.at(id).bytes);
    made[id] = path;
  }
}

struct Tally {
  int points = 0;
  int sampled = 0;  // crash points beyond the bound
  int most_unpersisted = 0;
  int states = 0;
  int bad = 0;
  int old_states = 0, new_states = 0, torn = 0;  // in place
  int read = 0;                                  // distinct files read
  std::string examples;                          // of the first bad states
  Tally& operator+=(const Tally& t) {
    points += t.points;
    sampled += t.sampled;
    most_unpersisted = std::max(most_unpersisted, t.most_unpersisted);
    states += t.states;
    bad += t.bad;
    old_states += t.old_states;
    new_states += t.new_states;
    torn += t.torn;
    read += t.read;
    examples += t.examples;
    return *this;
  }
};

// One write kind down one road, recorded once.
class Scenario {
 public:
  Scenario(const WriteKind& kind, const Road& road, const std::function<void()>& broken = {})
      : road_(road) {
    if (!kind.creates) {
      WriteFile(path_, InitialText());
      if (getuid() == 0) {
        EXPECT_EQ(chown(path_.c_str(), kOwner, kGroup), 0);
      }
      EXPECT_EQ(chmod(path_.c_str(), 0640), 0);
      // Where the file system takes them; the identity compared is what
      // the record shows either way.
      setxattr(path_.c_str(), "user.origin", "installer", 9, 0);
      if (road.linked) HardLink(path_);
    }
    {
      const Recorder recorder(dir_.path(), path_);
      road.install();
      if (broken) broken();
      stored_ = kind.write(path_);
      record_ = recorder.record();
      EXPECT_TRUE(SameFolder(recorder.now(), ReadFolder(dir_.path())))
          << "the record does not add up to the folder the write left";
    }
    for (std::size_t i = 0; i < record_.ops.size(); ++i) {
      if (record_.ops[i].kind == Op::Kind::kWriteStarts) starts_.push_back(i);
    }
    starts_.push_back(record_.ops.size());
    for (const auto& [name, id] : record_.initial.entries) initial_names_.insert(name);
    for (const Op& op : record_.ops) {
      for (const auto& [name, id] : op.names) {
        if (id >= 0 && !initial_names_.contains(name)) made_names_.insert(name);
      }
    }
    const Folder last = Applied(record_, record_.ops.size());
    if (const Inode* file = last.At(kName)) keys_ = KeysOf(file->bytes);
    if (const Inode* file = record_.initial.At(kName)) {
      const auto more = KeysOf(file->bytes);
      keys_.insert(keys_.end(), more.begin(), more.end());
    }
  }

  bool stored() const { return stored_; }
  std::size_t writes() const { return starts_.size() - 1; }

  // The file as it is once write `w` (from 0) returned.
  std::string After(std::size_t w) const {
    const Folder after = Applied(record_, starts_[w + 1]);
    const Inode* file = after.At(kName);
    return file != nullptr ? file->bytes : std::string();
  }

  // Whether write `w` went by rename: a rename moves the name and another.
  bool Renamed(std::size_t w) const {
    for (std::size_t i = starts_[w]; i < starts_[w + 1]; ++i) {
      const Op& op = record_.ops[i];
      if (op.kind != Op::Kind::kEntry || op.names.size() < 2) continue;
      for (const auto& [name, id] : op.names) {
        if (name == kName && id >= 0) return true;
      }
    }
    return false;
  }

  Tally Check(const Model& model) {
    Tally tally;
    for (std::size_t w = 0; w < writes(); ++w) {
      const Folder before = Applied(record_, starts_[w]);
      const Folder after = Applied(record_, starts_[w + 1]);
      for (std::size_t issued = starts_[w] + 1; issued <= starts_[w + 1]; ++issued) {
        const CrashStates states = StatesAfter(record_, issued, model);
        ++tally.points;
        tally.sampled += states.sampled ? 1 : 0;
        tally.most_unpersisted = std::max(tally.most_unpersisted, states.unpersisted);
        for (const Folder& state : states.folders) {
          ++tally.states;
          const std::string bad = Judge(state, before, after, issued == starts_[w + 1]);
          if (!bad.empty() && ++tally.bad <= 3) {
            tally.examples += std::string(road_.name) + ", " + model.Name() + ", write " +
                              std::to_string(w) + ", after op " + std::to_string(issued) + " of " +
                              std::to_string(record_.ops.size()) + ": " + bad + "\n";
          }
          Count(state, before, after, tally);
          Read(state, tally);
        }
      }
    }
    return tally;
  }

 private:
  static bool Same(const Inode* a, const Inode* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return *a == *b;
  }

  // What is wrong with `state`, a power loss's outcome between `before`
  // and `after`; empty when nothing is. `returned`: the write was done.
  std::string Judge(const Folder& state, const Folder& before, const Folder& after,
                    bool returned) const {
    for (const auto& name : initial_names_) {
      if (name != kName && !state.entries.contains(name)) return "lost " + name;
    }
    for (const auto& [name, id] : state.entries) {
      if (name != kName && !initial_names_.contains(name) && !made_names_.contains(name)) {
        return "a name no write made: " + name;
      }
    }
    const Inode* file = state.At(kName);
    const Inode* old_file = before.At(kName);
    const Inode* new_file = after.At(kName);
    if (road_.in_place) {
      if (returned && (file == nullptr || file->bytes != new_file->bytes)) {
        return "not the new bytes once the write returned";
      }
      return "";
    }
    if (returned) return Same(file, new_file) ? "" : "not the new file once the write returned";
    const bool old_one =
        Same(file, old_file) || (old_file == nullptr && (file == nullptr || file->bytes.empty()));
    if (!old_one && !Same(file, new_file)) {
      if (file == nullptr) return "the name is gone";
      if (new_file != nullptr && file->bytes == new_file->bytes)
        return "the new bytes, another identity";
      if (old_file != nullptr && file->bytes == old_file->bytes)
        return "the old bytes, another identity";
      return "neither the old bytes nor the new (" + std::to_string(file->bytes.size()) + " bytes)";
    }
    return "";
  }

  void Count(const Folder& state, const Folder& before, const Folder& after, Tally& tally) const {
    const Inode* file = state.At(kName);
    const std::string bytes = file != nullptr ? file->bytes : "";
    const Inode* old_file = before.At(kName);
    const Inode* new_file = after.At(kName);
    if (new_file != nullptr && bytes == new_file->bytes) {
      ++tally.new_states;
    } else if (bytes == (old_file != nullptr ? old_file->bytes : "")) {
      ++tally.old_states;
    } else {
      ++tally.torn;
    }
  }

  // A state whose file holds bytes no state before it held is made as a
  // folder and read: what the readers give depends on those bytes alone.
  void Read(const Folder& state, Tally& tally) {
    const Inode* file = state.At(kName);
    if (!read_.insert(file != nullptr ? file->bytes : std::string("\0missing", 8)).second) return;
    ++tally.read;
    Make(state, scratch_.path() / "state");
    EXPECT_FALSE(ReadAll(scratch_.path() / "state" / kName, keys_).empty()) << "a reader failed";
  }

  const Road& road_;
  TempDir dir_;
  TempDir scratch_;
  std::string path_ = dir_.File(kName);
  bool stored_ = false;
  Record record_;
  std::vector<std::size_t> starts_;
  std::set<std::string> initial_names_;
  std::set<std::string> made_names_;
  std::vector<std::pair<std::string, std::string>> keys_;
  std::set<std::string> read_;
};

std::string Figures(const Tally& t, bool in_place) {
  std::string line = std::to_string(t.states) + " states at " + std::to_string(t.points) +
                     " crash points (" + std::to_string(t.sampled) + " sampled), bad " +
                     std::to_string(t.bad);
  if (in_place) {
    line += "; old " + std::to_string(t.old_states) + ", new " + std::to_string(t.new_states) +
            ", torn " + std::to_string(t.torn);
  }
  return line;
}

// Every write kind down every road of one kind, under every model: no bad
// state.
void Sweep(bool in_place) {
  ReportFigure("power loss: exhaustive up to " + std::to_string(kExhaustiveBound) +
               " unpersisted operations, else " + std::to_string(kSamples) +
               " states drawn with seed " + std::to_string(kSeed));
  const std::string road_kind = in_place ? "in place" : "by rename";
  for (const WriteKind& kind : kWrites) {
    // A file the write creates goes in place only in a folder it may not
    // read: a row of its own below.
    if (kind.creates && in_place) continue;
    std::map<std::string, Tally> by_model;
    int most_unpersisted = 0;
    int read = 0;
    for (const Road& road : kRoads) {
      if (road.in_place != in_place) continue;
      SCOPED_TRACE(std::string(kind.name) + ", " + road.name);
      Scenario scenario(kind, road);
      EXPECT_TRUE(scenario.stored()) << std::strerror(errno);
      for (std::size_t w = 0; w < scenario.writes(); ++w) {
        EXPECT_EQ(scenario.Renamed(w), !road.in_place) << "write " << w << " took another road";
      }
      for (const Model& model : kModels) {
        const Tally tally = scenario.Check(model);
        EXPECT_EQ(tally.bad, 0) << tally.examples;
        // An edit that keeps the length changes only the value's bytes,
        // here within one block: the old bytes or the new.
        if (in_place && kind.keeps_length) {
          EXPECT_EQ(tally.torn, 0) << model.Name();
        }
        most_unpersisted = std::max(most_unpersisted, tally.most_unpersisted);
        read += tally.read;
        by_model[model.Name()] += tally;
      }
    }
    for (const auto& [model, tally] : by_model) {
      ReportFigure("power loss, " + road_kind + ", " + kind.name + ", " + model + ": " +
                   Figures(tally, in_place));
    }
    ReportFigure("power loss, " + road_kind + ", " + kind.name + ": at most " +
                 std::to_string(most_unpersisted) + " unpersisted operations at a crash point; " +
                 std::to_string(read) + " different files made and read");
  }
}

TEST(PowerLoss, ByRenameEveryStateIsTheOldFileOrTheNew) {
  Sweep(false);
}

TEST(PowerLoss, InPlaceEveryStateReadsAndTheReturnedWriteHoldsTheNewBytes) {
  Sweep(true);
}

// A file that a write creates in a folder it may not read is written in
// place, and the folder, which cannot be opened to be synced, never is:
// once the call returned, the weak model may still lose the file's name;
// a file system that commits a new name with the file's own sync, as ext4
// does, keeps it.
TEST(PowerLoss, AFileCreatedInAFolderItMayNotReadMayLoseItsNameUnlessTheSyncCommitsIt) {
  const Road& road = kRoads[6];
  ASSERT_STREQ(road.name, "in place: a folder it may not read");
  Scenario scenario(kWrites[7], road);
  EXPECT_TRUE(scenario.stored());
  for (const Model& model : kModels) {
    const Tally tally = scenario.Check(model);
    ReportFigure("power loss, in place, a new file in a folder it may not read, " + model.Name() +
                 ": " + Figures(tally, true));
    if (model.order == Model::Order::kWeak) {
      EXPECT_GT(tally.bad, 0) << model.Name();
      EXPECT_NE(tally.examples.find("not the new bytes once the write returned"), std::string::npos)
          << tally.examples;
    } else {
      EXPECT_EQ(tally.bad, 0) << tally.examples;
    }
  }
}

// A write whose rename fails leaves the old file, also after a power loss.
TEST(PowerLoss, AFailedWriteLeavesTheOldFile) {
  Scenario scenario(kWrites[0], kRoads[0], RenameFails);
  EXPECT_FALSE(scenario.stored());
  ASSERT_EQ(scenario.writes(), 1u);
  EXPECT_EQ(scenario.After(0), InitialText());
  for (const Model& model : kModels) {
    SCOPED_TRACE(model.Name());
    const Tally tally = scenario.Check(model);
    EXPECT_EQ(tally.bad, 0) << tally.examples;
  }
}

// The test catches writers that leave out an fsync: each is the engine
// with that one fsync dropped on its way to the kernel.
TEST(PowerLoss, WritersWithoutTheirFsyncsAreCaught) {
  const struct {
    const char* name;
    const Road& road;
    std::function<void()> broken;
    bool bad_when_ordered;
  } cases[] = {
      {"without the temp file's fsync", kRoads[0], NoFileSync, false},
      {"without the folder's fsync", kRoads[0], NoFolderSync, true},
      {"without the fsync in place", kRoads[2], NoFileSync, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Model& model : kModels) {
      const bool weak = model.order == Model::Order::kWeak;
      Scenario scenario(kWrites[0], c.road, c.broken);
      EXPECT_TRUE(scenario.stored());
      const Tally tally = scenario.Check(model);
      ReportFigure(std::string("power loss, a writer ") + c.name + ", " + model.Name() + ": " +
                   Figures(tally, c.road.in_place));
      if (weak || c.bad_when_ordered) {
        EXPECT_GT(tally.bad, 0) << model.Name();
      } else {
        EXPECT_EQ(tally.bad, 0) << tally.examples;
      }
    }
  }
}

// SetCurrentModuleChangeInfo makes one write for each counter, then one
// for "INDEX": what a host reads after a power loss between two of them.
TEST(PowerLoss, BetweenTheWritesOfSetCurrentModuleChangeInfo) {
  Scenario scenario(kWrites[6], kRoads[0]);
  ASSERT_TRUE(scenario.stored());
  ASSERT_EQ(scenario.writes(), 4u);
  const TempDir dir;
  const std::string path = dir.File(kName);
  const char* const written[] = {"REDAYINSTALL", "REBOOT_COUNT", "FIRST_REBOOT_COUNT", "INDEX"};
  const int32_t index[] = {1, 1, 1, 2};
  const ModuleChangeInfo counters[] = {{0, 0, 4}, {1, 0, 4}, {1, 1, 4}, {0, 0, 0}};
  for (std::size_t w = 0; w < scenario.writes(); ++w) {
    SCOPED_TRACE(written[w]);
    WriteFile(path, scenario.After(w));
    ASSERT_EQ(LoadFile(path.c_str()), 1);
    SystemModuleInfo system{};
    ModuleChangeInfo current{};
    ASSERT_EQ(GetCurrentSystemModuleInfo(&system), 1);
    ASSERT_EQ(GetCurrentModuleChangeInfo(&current), 1);
    EXPECT_EQ(system.INDEX, index[w]);
    EXPECT_EQ(current.REBOOT_COUNT, counters[w].REBOOT_COUNT);
    EXPECT_EQ(current.FIRST_REBOOT_COUNT, counters[w].FIRST_REBOOT_COUNT);
    EXPECT_EQ(current.REDAYINSTALL, counters[w].REDAYINSTALL);
    ReportFigure("power loss after " + std::string(written[w]) + " was stored: INDEX " +
                 std::to_string(system.INDEX) + ", current module REBOOT_COUNT " +
                 std::to_string(current.REBOOT_COUNT) + ", FIRST_REBOOT_COUNT " +
                 std::to_string(current.FIRST_REBOOT_COUNT) + ", REDAYINSTALL " +
                 std::to_string(current.REDAYINSTALL));
  }
}

}  // namespace
}  // namespace varnholt::profile
