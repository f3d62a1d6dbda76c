// SPDX-License-Identifier: MIT
#include "support/crash_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "profile/linux/system_calls.h"

namespace varnholt::testing {

namespace {

using profile::RealSystemCalls;
using profile::Sys;
using profile::SystemCalls;

using Key = std::pair<dev_t, ino_t>;

// Device and inode number together tell a file apart whatever name or descriptor it is reached by,
// so hard links give one key and a rename keeps it.
Key KeyOf(const struct stat& status) {
  return {status.st_dev, status.st_ino};
}

// The recorder's own look at files goes around the seam, straight to the
// C library, so that it neither records itself nor meets a test's faults.
Identity IdentityOf(int fd) {
  struct stat status {};
  ::fstat(fd, &status);
  // The mask keeps the permission, set-ID and sticky bits and drops the file type.
  Identity identity{status.st_uid, status.st_gid, status.st_mode & 07777, {}};
  // A null buffer of size 0 asks only for the length needed. A failure gives -1, which becomes 0,
  // so a file system without attributes yields an empty list.
  std::string names(static_cast<std::size_t>(std::max<ssize_t>(::flistxattr(fd, nullptr, 0), 0)),
                    '\0');
  names.resize(
      static_cast<std::size_t>(std::max<ssize_t>(::flistxattr(fd, names.data(), names.size()), 0)));
  // The list is names that each end in a zero byte: with "user.a" and "user.b", `at` goes 0, 7,
  // 14, and 14 is the size, which ends the loop.
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const std::string name = names.c_str() + at;
    std::string value(
        static_cast<std::size_t>(std::max<ssize_t>(::fgetxattr(fd, name.c_str(), nullptr, 0), 0)),
        '\0');
    // Cut to the length really read. The value may hold zero bytes, so its length comes from the
    // call and not from a terminator.
    value.resize(static_cast<std::size_t>(
        std::max<ssize_t>(::fgetxattr(fd, name.c_str(), value.data(), value.size()), 0)));
    identity.attributes[name] = value;
  }
  return identity;
}

// The folder's names with the inode each holds.
std::map<std::string, Key> Names(const std::filesystem::path& folder) {
  std::map<std::string, Key> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat status {};
    // lstat looks at a link itself, not its target. A name that vanished since the listing is left
    // out.
    if (::lstat(entry.path().c_str(), &status) == 0) {
      names[entry.path().filename().string()] = KeyOf(status);
    }
  }
  return names;
}

Inode Read(const std::filesystem::path& path) {
  Inode inode;
  // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOFOLLOW refuses a symbolic link. What
  // cannot be opened comes back as an empty inode.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return inode;
  inode.identity = IdentityOf(fd);
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    inode.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return inode;
}

// Attribute names and values as the ops carry them.
std::map<std::string, std::string> Attributes(const Identity& identity) {
  // The mode is written in decimal: 0644 becomes "420". The "xattr " prefix below keeps an
  // extended attribute from colliding with these three names.
  std::map<std::string, std::string> all{{"owner", std::to_string(identity.owner)},
                                         {"group", std::to_string(identity.group)},
                                         {"mode", std::to_string(identity.mode)}};
  for (const auto& [name, value] : identity.attributes) all["xattr " + name] = value;
  return all;
}

// The recorder's state. `now` is a model of the folder: each observer compares the kernel's view
// with it, pushes the differences as ops and then updates it, so a change is recorded once. `ids`
// leads from the kernel's key to the record's own number.
struct Recording {
  std::filesystem::path folder;
  std::string file;
  Key folder_key;
  SystemCalls below;
  Record record;
  Folder now;
  std::map<Key, int> ids;
  int next_id = 0;

  // Gives -1 for a descriptor that is not a file of the record, which callers take as nothing to
  // record.
  int Known(int fd) const {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return -1;
    const auto found = ids.find(KeyOf(status));
    return found == ids.end() ? -1 : found->second;
  }

  bool IsFolder(int fd) const {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && KeyOf(status) == folder_key;
  }

  // Numbers are never reused, but the kernel may give a deleted file's inode number to a new one;
  // overwriting the key then makes it a new inode of the record. It starts with no bytes, so it
  // must be called before anything is written.
  int Born(const Key& key, int fd) {
    const int id = next_id++;
    ids[key] = id;
    const Identity identity = IdentityOf(fd);
    record.born[id] = identity;
    now.inodes[id] = Inode{"", identity};
    return id;
  }

  void Push(Op op) { record.ops.push_back(std::move(op)); }

  // The names that changed since the model last looked, as one op: a
  // rename moves two at once. `fresh` is an inode just created at a name.
  void ObserveEntries(std::optional<Key> fresh, int fd) {
    // Renaming t over f, with t as inode 4, gives one op with f to 4 and t to -1, so no state
    // between the two exists in the record.
    Op op{.kind = Op::Kind::kEntry};
    const std::map<std::string, Key> names = Names(folder);
    for (const auto& [name, key] : names) {
      int id = -1;
      if (fresh == key) {
        id = Born(key, fd);
      } else if (const auto found = ids.find(key); found != ids.end()) {
        id = found->second;
      } else {
        continue;  // not a file of the record
      }
      const auto held = now.entries.find(name);
      if (held != now.entries.end() && held->second == id) continue;
      op.names.emplace_back(name, id);
    }
    for (const auto& [name, id] : now.entries) {
      if (!names.contains(name)) op.names.emplace_back(name, -1);
    }
    // A call that failed or worked in another folder changes no name here and leaves no op.
    if (op.names.empty()) return;
    for (const auto& [name, id] : op.names) {
      if (id < 0) {
        now.entries.erase(name);
      } else {
        now.entries[name] = id;
      }
    }
    Push(std::move(op));
  }

  void ObserveSize(int fd, int id) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return;
    std::string& bytes = now.inodes[id].bytes;
    const auto size = static_cast<uint64_t>(status.st_size);
    if (size == bytes.size()) return;
    // Pushed before the resize, since `at` is the old size taken from the model. Growing from 10
    // to 16 records at 10, size 16, and the model gains six zero bytes.
    Push({.kind = Op::Kind::kSize, .inode = id, .at = bytes.size(), .size = size});
    bytes.resize(size, '\0');
  }

  // The kernel changes more than it was asked: a write clears set-user-ID
  // bits and a file capability, a change of owner the same. Each attribute
  // that differs from the model's is one op.
  void ObserveIdentity(int fd, int id) {
    Identity& identity = now.inodes[id].identity;
    const auto before = Attributes(identity);
    const Identity real = IdentityOf(fd);
    const auto after = Attributes(real);
    for (const auto& [name, value] : after) {
      const auto found = before.find(name);
      if (found == before.end() || found->second != value) {
        Push({.kind = Op::Kind::kAttribute, .inode = id, .attribute = name, .value = value});
      }
    }
    for (const auto& [name, value] : before) {
      // An op without a value means the attribute was removed, which differs from one set to an
      // empty value.
      if (!after.contains(name))
        Push({.kind = Op::Kind::kAttribute, .inode = id, .attribute = name});
    }
    identity = real;
  }

  // Called after the real call whatever its result: one that changed nothing finds no difference
  // and adds no op.
  void Changed(int fd) {
    const int id = Known(fd);
    if (id < 0) return;
    ObserveSize(fd, id);
    ObserveIdentity(fd, id);
  }
};

Recording* active = nullptr;

// Each stand-in calls what was below it, then records what that changed.
void Install() {
  auto& sys = Sys();
  sys.openat = [](int folder, const char* path, int flags, mode_t mode) {
    Recording& r = *active;
    // A write opens its file with O_EXCL first, to learn whether it
    // creates it, and then, if it was there, without.
    if (folder == AT_FDCWD && path == r.file && (flags & O_CREAT) != 0 &&
        ((flags & O_EXCL) != 0 || r.record.ops.empty() ||
         r.record.ops.back().kind != Op::Kind::kWriteStarts)) {
      // Marked before the call, so the start is there even if the open fails. When the O_EXCL try
      // finds the file present, the second open sees this mark as the last op and adds no other.
      r.Push({.kind = Op::Kind::kWriteStarts});
    }
    // O_TMPFILE includes the bits of O_DIRECTORY, so the whole mask is compared; a plain test for
    // any bit would also match the opening of a folder.
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    struct stat there {};
    // Must be asked before the open, after which a file just created looks the same as an old one.
    const bool existed = ::fstatat(folder, path, &there, AT_SYMLINK_NOFOLLOW) == 0;
    const int fd = r.below.openat(folder, path, flags, mode);
    if (fd < 0) return fd;
    struct stat status {};
    ::fstat(fd, &status);
    if (unnamed && r.IsFolder(folder)) {
      // An O_TMPFILE inode has no name for ObserveEntries to find. It is numbered here, and a
      // later linkat then shows its name as an entry op.
      r.Born(KeyOf(status), fd);
    } else if ((flags & O_CREAT) != 0) {
      r.ObserveEntries(existed ? std::nullopt : std::optional(KeyOf(status)), fd);
    }
    return fd;
  };
  sys.pwrite = [](int fd, const void* data, size_t size, off_t at) {
    Recording& r = *active;
    const ssize_t put = r.below.pwrite(fd, data, size, at);
    const int id = r.Known(fd);
    if (put > 0 && id >= 0) {
      // Only the `put` bytes that were written are recorded, which a short write makes fewer than
      // `size`.
      const std::string bytes(static_cast<const char*>(data), static_cast<std::size_t>(put));
      r.Push(
          {.kind = Op::Kind::kData, .inode = id, .at = static_cast<uint64_t>(at), .bytes = bytes});
      // The size op, if the file grew, comes after the data op.
      r.ObserveSize(fd, id);
      std::string& now = r.now.inodes[id].bytes;
      const std::size_t end = static_cast<std::size_t>(at) + bytes.size();
      // Replacing past the end would throw, so the model must reach `end` first. Writing 4 bytes
      // at 12 into a 10-byte file leaves zeros at 10 and 11.
      if (now.size() < end) now.resize(end, '\0');
      now.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
      r.ObserveIdentity(fd, id);
    }
    return put;
  };
  sys.ftruncate = [](int fd, off_t size) {
    const int result = active->below.ftruncate(fd, size);
    active->Changed(fd);
    return result;
  };
  sys.fallocate = [](int fd, int mode, off_t at, off_t size) {
    const int result = active->below.fallocate(fd, mode, at, size);
    active->Changed(fd);
    return result;
  };
  sys.fchown = [](int fd, uid_t owner, gid_t group) {
    const int result = active->below.fchown(fd, owner, group);
    active->Changed(fd);
    return result;
  };
  sys.fchmod = [](int fd, mode_t mode) {
    const int result = active->below.fchmod(fd, mode);
    active->Changed(fd);
    return result;
  };
  sys.fsetxattr = [](int fd, const char* name, const void* value, size_t size, int flags) {
    const int result = active->below.fsetxattr(fd, name, value, size, flags);
    active->Changed(fd);
    return result;
  };
  sys.fremovexattr = [](int fd, const char* name) {
    const int result = active->below.fremovexattr(fd, name);
    active->Changed(fd);
    return result;
  };
  sys.ioctl = [](int fd, unsigned long request, int* flags) {
    const int result = active->below.ioctl(fd, request, flags);
    active->Changed(fd);
    return result;
  };
  sys.linkat = [](int from_folder, const char* from, int to_folder, const char* to, int flags) {
    const int result = active->below.linkat(from_folder, from, to_folder, to, flags);
    // No inode is created by a link, a rename or a removal, so there is no fresh key, and the
    // descriptor is not used.
    active->ObserveEntries(std::nullopt, -1);
    return result;
  };
  sys.renameat = [](int from_folder, const char* from, int to_folder, const char* to) {
    const int result = active->below.renameat(from_folder, from, to_folder, to);
    active->ObserveEntries(std::nullopt, -1);
    return result;
  };
  sys.unlinkat = [](int folder, const char* path, int flags) {
    const int result = active->below.unlinkat(folder, path, flags);
    // Only the name leaves the model. The inode stays, since another name or an open descriptor
    // may still reach it.
    active->ObserveEntries(std::nullopt, -1);
    return result;
  };
  sys.fsync = [](int fd) {
    Recording& r = *active;
    const int result = r.below.fsync(fd);
    // A failed fsync promises nothing about the disk, so it is not recorded as a barrier.
    if (result != 0) return result;
    if (r.IsFolder(fd)) {
      r.Push({.kind = Op::Kind::kSyncFolder});
    } else if (const int id = r.Known(fd); id >= 0) {
      r.Push({.kind = Op::Kind::kSyncFile, .inode = id});
    }
    return result;
  };
}

Folder Scan(const std::filesystem::path& folder, std::map<Key, int>& ids, int& next_id) {
  Folder scanned;
  for (const auto& [name, key] : Names(folder)) {
    // Two names of one inode get one number, and its content is read once, at the first name.
    auto [found, added] = ids.try_emplace(key, next_id);
    if (added) {
      ++next_id;
      scanned.inodes[found->second] = Read(folder / name);
    }
    scanned.entries[name] = found->second;
  }
  return scanned;
}

}  // namespace

const Inode* Folder::At(const std::string& name) const {
  const auto found = entries.find(name);
  return found == entries.end() ? nullptr : &inodes.at(found->second);
}

Recorder::Recorder(const std::filesystem::path& folder, const std::string& file) {
  auto recording = std::make_unique<Recording>();
  recording->folder = folder;
  recording->file = file;
  struct stat status {};
  ::stat(folder.c_str(), &status);
  recording->folder_key = KeyOf(status);
  recording->below = Sys();
  recording->record.initial = Scan(folder, recording->ids, recording->next_id);
  recording->now = recording->record.initial;
  active = recording.release();
  Install();
}

Recorder::~Recorder() {
  Sys() = active->below;
  delete active;
  active = nullptr;
}

const Record& Recorder::record() const {
  // The reference points into the recorder's state and ends with the recorder; copy the record to
  // keep it longer.
  return active->record;
}

const Folder& Recorder::now() const {
  return active->now;
}

Folder ReadFolder(const std::filesystem::path& folder) {
  // Numbering starts afresh at 0, so these numbers need not match a record's; compare the folders
  // with SameFolder.
  std::map<Key, int> ids;
  int next_id = 0;
  return Scan(folder, ids, next_id);
}

std::string Fingerprint(const Folder& folder) {
  std::ostringstream key;
  std::map<int, int> order;  // the record's inode numbers, by first name
  for (const auto& [name, id] : folder.entries) {
    // An inode takes the next number at its first name: if a and b both hold inode 7, they are
    // written as "1:a=0;" and "1:b=0;", and the content follows only the first.
    const auto [found, added] = order.try_emplace(id, static_cast<int>(order.size()));
    key << name.size() << ':' << name << '=' << found->second << ';';
    if (!added) continue;
    const Inode& inode = folder.inodes.at(id);
    // The length in front of each text keeps the key unambiguous, even when the bytes themselves
    // contain digits, colons or semicolons.
    key << inode.bytes.size() << ':' << inode.bytes;
    for (const auto& [attribute, value] : Attributes(inode.identity)) {
      key << attribute.size() << ':' << attribute << value.size() << ':' << value;
    }
    key << ';';
  }
  return key.str();
}

bool SameFolder(const Folder& a, const Folder& b) {
  return Fingerprint(a) == Fingerprint(b);
}

}  // namespace varnholt::testing
