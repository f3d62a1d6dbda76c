/* SPDX-License-Identifier: MIT */
// What the engine's writes asked the kernel to change in one folder,
// recorded through its system-call seam: the raw material of the
// crash-state test, which rebuilds from it every folder a power loss could
// leave.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnholt::testing {

// What a write by rename must carry over besides the bytes.
struct Identity {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  std::map<std::string, std::string> attributes;  // extended attributes
  bool operator==(const Identity&) const = default;
};

struct Inode {
  std::string bytes;
  Identity identity;
  bool operator==(const Inode&) const = default;
};

// A folder of regular files: each name holds an inode, numbered by the
// record (two names may hold one).
struct Folder {
  std::map<std::string, int> entries;
  std::map<int, Inode> inodes;
  // The inode at `name`; null when the name is missing.
  const Inode* At(const std::string& name) const;
};

// One change the kernel was asked for, or one barrier.
struct Op {
  enum class Kind {
    kWriteStarts,  // the engine opened the file to write it: a write's calls follow
    kData,         // `bytes` written into `inode` at `at`
    kSize,         // `inode`'s size set to `size` (from `at`)
    kAttribute,    // `attribute` of `inode` set to `value`, or removed
    kEntry,        // the folder's `names` changed at once: to an inode, or -1: removed
    kSyncFile,     // an fsync of `inode` that succeeded
    kSyncFolder,   // an fsync of the folder that succeeded
  };
  Kind kind = Kind::kWriteStarts;
  int inode = -1;
  uint64_t at = 0;
  uint64_t size = 0;
  std::string bytes{};
  std::string attribute{};  // "owner", "group", "mode", or "xattr " and its name
  std::optional<std::string> value{};
  std::vector<std::pair<std::string, int>> names{};
};

struct Record {
  Folder initial;                // as the folder was when recording began
  std::map<int, Identity> born;  // the inodes the writes created, as created
  std::vector<Op> ops;
};

// Records, while alive, what the engine's calls change in `folder` and the
// barriers it sets; the calls go on to whatever the seam held before, and
// a test may put its own stand-ins above the recorder, which then records
// what they pass on. A write starts where the engine opens `file` (a path
// in `folder`) to create or change it. Puts the seam back at the end.
class Recorder {
 public:
  Recorder(const std::filesystem::path& folder, const std::string& file);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  const Record& record() const;
  // The folder as the page cache holds it: every recorded op applied.
  const Folder& now() const;
};

// The folder as the kernel shows it now, which now() must match once the
// writes are done.
Folder ReadFolder(const std::filesystem::path& folder);

// Whether two folders hold the same names with the same files, the
// numbering of inodes aside (names that share an inode must share it in
// both).
bool SameFolder(const Folder& a, const Folder& b);

// A key that is the same exactly for folders SameFolder takes as equal.
std::string Fingerprint(const Folder& folder);

}  // namespace varnholt::testing
