// SPDX-License-Identifier: MIT
// The exported functions on what a real file system holds: links, foreign
// owners, read-only folders, attributes, long names and files that are not
// files. A write keeps the file's inode, owner, links and attributes, or, by
// rename, all but the inode; a failure says why in errno.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "support/child_process.h"
#include "support/file_attributes.h"
#include "support/prerequisite.h"
#include "support/temp_dir.h"
#include "varnholt.h"

namespace varnholt::testing {
namespace {

constexpr uid_t kNobody = 65534;
// errno before a read, which a read of the file must leave as it is.
constexpr int kUntouched = EXDEV;
constexpr char kBefore[] = "[SYSTEM]\r\nINSTALLSTATUS=3\r\n";
constexpr char kAfter[] = "[SYSTEM]\r\nINSTALLSTATUS=7\r\n";

enum class Write {
  kRenamed,  // stored through a new file: the inode changes, nothing else
  kInPlace,  // stored into the file itself: the inode stays too
  kRefused,  // not stored: the file is as it was, errno says why
};

struct Row {
  const char* name;
  // Builds the situation in `folder` and returns the path to load, relative
  // to it. Empty when it can't be built here.
  std::function<std::string(const std::filesystem::path& folder)> setup;
  uid_t writer;
  Write write;
  int error;        // errno after the write, when refused
  int read_error;   // errno after the read; 0 when the file was read and errno left alone
  int read_status;  // INSTALLSTATUS as read
  // An attribute that the writer cannot see, so that a write by rename
  // drops it; every other one stays.
  const char* dropped = nullptr;
};

// The bytes of a regular file, which a refused write must keep; nothing
// for the rest (a device such as /dev/zero would never end, nor would
// /proc/self/pagemap).
std::string BytesOf(const std::string& path) {
  struct stat status {};
  struct statfs system {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                 statfs(path.c_str(), &system) == 0 && system.f_type != PROC_SUPER_MAGIC
             ? ReadFile(path)
             : "";
}

struct Outcome {
  int read_result = -1;
  int read_status = -1;
  int read_error = -1;
  int write_result = -1;
  int write_error = -1;
};

// Reads the SYSTEM record and stores an install status of 7, as `writer`,
// from `folder`, in a child process; an alarm ends one that blocks.
std::optional<Outcome> ReadAndWrite(const std::filesystem::path& folder, const std::string& path,
                                    uid_t writer) {
  return InChild<Outcome>([&] {
    alarm(10);
    if (chdir(folder.c_str()) != 0) _exit(2);
    if (!BecomeUser(writer, {})) _exit(3);
    Outcome outcome;
    if (LoadFile(path.c_str()) != 1) _exit(4);
    SystemModuleInfo system{};
    errno = kUntouched;
    outcome.read_result = GetCurrentSystemModuleInfo(&system);
    outcome.read_error = errno;
    outcome.read_status = system.INSTALLSTATUS;
    errno = 0;
    outcome.write_result = SetInstallStatus(7);
    outcome.write_error = errno;
    return outcome;
  });
}

std::string File(const std::filesystem::path& folder, const std::string& name, uid_t owner,
                 mode_t mode) {
  const std::string path = (folder / name).string();
  WriteFile(path, kBefore);
  if (chown(path.c_str(), owner, owner) != 0 || chmod(path.c_str(), mode) != 0) return "";
  return name;
}

// The names in `folder`.
std::set<std::string> Entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

bool SetAttribute(const std::string& path, const char* name, const std::string& value) {
  return setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

const Row kRows[] = {
    {"a plain file", [](const auto& folder) { return File(folder, "p.ini", 0, 0644); }, 0,
     Write::kRenamed, 0, 0, 3},
    {"a hard link",
     [](const auto& folder) {
       const std::string name = File(folder, "p.ini", 0, 0644);
       std::filesystem::create_hard_link(folder / name, folder / "other.ini");
       return name;
     },
     0, Write::kInPlace, 0, 0, 3},
    {"another user's file, written by root",
     [](const auto& folder) { return File(folder, "p.ini", kNobody, 0640); }, 0, Write::kRenamed, 0,
     0, 3},
    {"root's file, open to all, written by another user",
     [](const auto& folder) {
       std::filesystem::permissions(folder, std::filesystem::perms::all);
       return File(folder, "p.ini", 0, 0666);
     },
     kNobody, Write::kInPlace, 0, 0, 3},
    {"a writable file in a read-only folder",
     [](const auto& folder) {
       const std::string name = File(folder, "p.ini", kNobody, 0644);
       if (chmod(folder.c_str(), 0555) != 0) return std::string();
       return name;
     },
     kNobody, Write::kInPlace, 0, 0, 3},
    {"extended attributes and an ACL, written by root",
     [](const auto& folder) {
       const std::string name = File(folder, "p.ini", kNobody, 0644);
       const std::string path = (folder / name).string();
       if (!SetAttribute(path, "user.note", "kept") ||
           !SetAttribute(path, "security.varnholt", "label") ||
           !SetAttribute(path, "trusted.varnholt", "kept") ||
           !SetAttribute(path, "system.posix_acl_access", AclGranting(4242))) {
         return std::string();
       }
       return name;
     },
     0, Write::kRenamed, 0, 0, 3},
    // trusted.* is listed to a privileged process only.
    {"a trusted attribute, written by the file's owner",
     [](const auto& folder) {
       std::filesystem::permissions(folder, std::filesystem::perms::all);
       const std::string name = File(folder, "p.ini", kNobody, 0644);
       if (!SetAttribute((folder / name).string(), "trusted.varnholt", "dropped")) {
         return std::string();
       }
       return name;
     },
     kNobody, Write::kRenamed, 0, 0, 3, "trusted.varnholt"},
    {"the owner's file in a group the owner is not in",
     [](const auto& folder) {
       std::filesystem::permissions(folder, std::filesystem::perms::all);
       const std::string name = File(folder, "p.ini", kNobody, 0664);
       if (chown((folder / name).c_str(), kNobody, 0) != 0) return std::string();
       return name;
     },
     kNobody, Write::kInPlace, 0, 0, 3},
    // Only a privileged writer may set security.* on the new file.
    {"a security label, written by the file's owner",
     [](const auto& folder) {
       std::filesystem::permissions(folder, std::filesystem::perms::all);
       const std::string name = File(folder, "p.ini", kNobody, 0644);
       if (!SetAttribute((folder / name).string(), "security.varnholt", "label"))
         return std::string();
       return name;
     },
     kNobody, Write::kInPlace, 0, 0, 3},
    // Names that older writers used for their temp files are nobody's now:
    // what is there stays.
    {"a file at the old fixed temp name",
     [](const auto& folder) {
       WriteFile((folder / "p.ini.vhtmp").string(), "[SYSTEM]\r\nINSTALLSTA");
       return File(folder, "p.ini", 0, 0644);
     },
     0, Write::kRenamed, 0, 0, 3},
    {"a folder at the old fixed temp name",
     [](const auto& folder) {
       std::filesystem::create_directory(folder / "p.ini.vhtmp");
       return File(folder, "p.ini", 0, 0644);
     },
     0, Write::kRenamed, 0, 0, 3},
    {"a symlink to nowhere at the old fixed temp name",
     [](const auto& folder) {
       std::filesystem::create_symlink("elsewhere.ini", folder / "p.ini.vhtmp");
       return File(folder, "p.ini", 0, 0644);
     },
     0, Write::kRenamed, 0, 0, 3},
    {"a bind-mounted file",
     [](const auto& folder) {
       const std::string name = File(folder, "source.ini", 0, 0644);
       WriteFile((folder / "p.ini").string(), "");
       if (mount((folder / name).c_str(), (folder / "p.ini").c_str(), nullptr, MS_BIND, nullptr) !=
           0) {
         return std::string();
       }
       return std::string("p.ini");
     },
     0, Write::kInPlace, 0, 0, 3},
    {"inode flags",
     [](const auto& folder) {
       const std::string name = File(folder, "p.ini", 0, 0644);
       if (!SetInodeFlags((folder / name).string(), FS_NODUMP_FL | FS_NOATIME_FL)) {
         return std::string();
       }
       return name;
     },
     0, Write::kRenamed, 0, 0, 3},
    // Flags that forbid the write itself: the open is refused.
    {"an append-only file",
     [](const auto& folder) {
       const std::string name = File(folder, "p.ini", 0, 0644);
       return SetInodeFlags((folder / name).string(), FS_APPEND_FL) ? name : std::string();
     },
     0, Write::kRefused, EPERM, 0, 3},
    {"an immutable file",
     [](const auto& folder) {
       const std::string name = File(folder, "p.ini", 0, 0644);
       return SetInodeFlags((folder / name).string(), FS_IMMUTABLE_FL) ? name : std::string();
     },
     0, Write::kRefused, EPERM, 0, 3},
    {"a 255-byte name",
     [](const auto& folder) { return File(folder, std::string(251, 'n') + ".ini", 0, 0644); }, 0,
     Write::kRenamed, 0, 0, 3},
    {"a 256-byte name", [](const auto&) { return std::string(252, 'n') + ".ini"; }, 0,
     Write::kRefused, ENAMETOOLONG, ENAMETOOLONG, 0},
    {"a missing folder", [](const auto&) { return std::string("missing/p.ini"); }, 0,
     Write::kRefused, ENOENT, ENOENT, 0},
    {"a read-only file, written by another user",
     [](const auto& folder) {
       std::filesystem::permissions(folder, std::filesystem::perms::all);
       return File(folder, "p.ini", 0, 0444);
     },
     kNobody, Write::kRefused, EACCES, 0, 3},
    {"a UTF-16 file",
     [](const auto& folder) {
       WriteFile((folder / "p.ini").string(),
                 std::string("\xFF\xFE[\0S\0]\0\r\0\n\0I\0N\0S\0=\0001\0", 22));
       return std::string("p.ini");
     },
     0, Write::kRefused, EILSEQ, EILSEQ, 0},
    {"a FIFO",
     [](const auto& folder) {
       return mkfifo((folder / "p.ini").c_str(), 0666) == 0 ? "p.ini" : "";
     },
     0, Write::kRefused, EOPNOTSUPP, EOPNOTSUPP, 0},
    {"a socket",
     [](const auto& folder) {
       const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       const std::string path = (folder / "p.ini").string();
       if (path.size() >= sizeof address.sun_path) return std::string();
       std::strcpy(address.sun_path, path.c_str());
       const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
       close(fd);
       return bound ? std::string("p.ini") : std::string();
     },
     0, Write::kRefused, EOPNOTSUPP, EOPNOTSUPP, 0},
    {"/dev/zero", [](const auto&) { return std::string("/dev/zero"); }, 0, Write::kRefused,
     EOPNOTSUPP, EOPNOTSUPP, 0},
    // Regular files that the kernel makes up as they are read: they say
    // they are empty, and pagemap gives 8 bytes for every page of the
    // address space, hundreds of gigabytes that a read would hold.
    {"a file of /proc that never ends",
     [](const auto&) { return std::string("/proc/self/pagemap"); }, 0, Write::kRefused, EOPNOTSUPP,
     EOPNOTSUPP, 0},
    {"a file of /proc that takes writes",
     [](const auto&) { return std::string("/proc/self/comm"); }, 0, Write::kRefused, EOPNOTSUPP,
     EOPNOTSUPP, 0},
    {"a loop of symlinks",
     [](const auto& folder) {
       std::filesystem::create_symlink("q.ini", folder / "p.ini");
       std::filesystem::create_symlink("p.ini", folder / "q.ini");
       return std::string("p.ini");
     },
     0, Write::kRefused, ELOOP, ELOOP, 0},
    {"a folder",
     [](const auto& folder) {
       std::filesystem::create_directory(folder / "p.ini");
       return std::string("p.ini");
     },
     0, Write::kRefused, EISDIR, EISDIR, 0},
    {"a read-only file system",
     [](const auto& folder) {
       const std::string disk = (folder / "disk").string();
       std::filesystem::create_directory(disk);
       if (mount("varnholt-test", disk.c_str(), "tmpfs", 0, "size=64k") != 0) return std::string();
       WriteFile(disk + "/p.ini", kBefore);
       if (mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
         return std::string();
       }
       return std::string("disk/p.ini");
     },
     0, Write::kRefused, EROFS, 0, 3},
};

TEST(FileSystem, EachSituationKeepsTheFileOrSaysWhy) {
  VARNHOLT_NEEDS(geteuid() == 0, "the file system situations need root, to own files as others");
  std::string missing;  // the situations that could not be built here
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const TempDir dir;
    const std::filesystem::path folder = dir.path() / "situation";
    std::filesystem::create_directory(folder);
    const std::string name = row.setup(folder);
    if (name.empty()) {
      missing +=
          std::string(missing.empty() ? "" : "; ") + row.name + " (" + std::strerror(errno) + ")";
      continue;
    }
    const std::string path = name.front() == '/' ? name : (folder / name).string();
    const FileIdentity before = IdentityOf(path);
    const std::string bytes_before = BytesOf(path);
    // What the write should leave beside the file: all that the situation
    // put there.
    const std::set<std::string> beside = Entries(folder);
    const std::optional<Outcome> outcome = ReadAndWrite(folder, name, row.writer);
    const FileIdentity after = IdentityOf(path);
    const std::string bytes_after = BytesOf(path);
    if ((after.flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) SetInodeFlags(path, 0);
    umount((folder / "disk").c_str());
    umount((folder / "p.ini").c_str());
    chmod(folder.c_str(), 0755);
    if (!outcome) continue;

    EXPECT_EQ(outcome->read_result, 1);
    EXPECT_EQ(outcome->read_status, row.read_status);
    const int read_error = row.read_error == 0 ? kUntouched : row.read_error;
    EXPECT_EQ(outcome->read_error, read_error) << std::strerror(outcome->read_error);
    if (row.write == Write::kRefused) {
      EXPECT_EQ(outcome->write_result, 0);
      EXPECT_EQ(outcome->write_error, row.error) << std::strerror(outcome->write_error);
      EXPECT_EQ(bytes_after, bytes_before);
    } else {
      EXPECT_NE(outcome->write_result, 0) << std::strerror(outcome->write_error);
      EXPECT_EQ(bytes_after, kAfter);
    }
    EXPECT_EQ(after.exists, before.exists);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.flags, before.flags);
    std::map<std::string, std::string> kept = before.attributes;
    if (row.dropped != nullptr) {
      EXPECT_EQ(kept.erase(row.dropped), 1u) << row.dropped;
    }
    EXPECT_EQ(after.attributes, kept);
    if (row.write == Write::kRenamed) {
      EXPECT_NE(after.inode, before.inode);
    } else {
      EXPECT_EQ(after.inode, before.inode);
    }
    if (std::filesystem::exists(folder / "other.ini")) {
      EXPECT_EQ(ReadFile((folder / "other.ini").string()), kAfter) << "the other link";
    }
    // Nothing made beside the file, nor through a link at the temp name.
    EXPECT_EQ(Entries(folder), beside);
  }
  VARNHOLT_NEEDS(missing.empty(), "cannot build " << missing);
}

// A file capability as setcap gives it: cap_net_bind_service=ep.
std::string Capability() {
  vfs_cap_data data{};
  data.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
  data.data[0].permitted = 1u << CAP_NET_BIND_SERVICE;
  return std::string(reinterpret_cast<const char*>(&data), XATTR_CAPS_SZ_2);
}

// The set-user-ID and set-group-ID bits and a file capability, which the
// kernel clears as data is written (the bits only where the writer lacks
// CAP_FSETID): a write sets them again after its last data, by rename
// always, and in place where the writer may, as the file's owner or as
// root. Where it may not, they stay cleared, as after any write of that
// writer, and the write is stored.
TEST(FileSystem, AWriteKeepsSetIdBitsAndACapability) {
  VARNHOLT_NEEDS(geteuid() == 0, "the set-ID and capability files need root");
  constexpr uid_t kRoot = 0;
  const struct {
    mode_t mode;
    bool capability;
    uid_t owner;
    uid_t writer;
    bool linked;  // a second link: the write goes in place
    Write write;
    mode_t mode_after;
    bool capability_after;
  } cases[] = {
      {04700, false, kRoot, kRoot, false, Write::kRenamed, 04700, false},
      {04700, false, kRoot, kRoot, true, Write::kInPlace, 04700, false},
      {04700, false, kNobody, kNobody, false, Write::kRenamed, 04700, false},
      {04700, false, kNobody, kNobody, true, Write::kInPlace, 04700, false},
      {02770, false, kRoot, kRoot, false, Write::kRenamed, 02770, false},
      {02770, false, kRoot, kRoot, true, Write::kInPlace, 02770, false},
      {02770, false, kNobody, kNobody, false, Write::kRenamed, 02770, false},
      {02770, false, kNobody, kNobody, true, Write::kInPlace, 02770, false},
      {06750, false, kRoot, kRoot, false, Write::kRenamed, 06750, false},
      {06750, false, kRoot, kRoot, true, Write::kInPlace, 06750, false},
      {06750, false, kNobody, kNobody, false, Write::kRenamed, 06750, false},
      {06750, false, kNobody, kNobody, true, Write::kInPlace, 06750, false},
      {0755, true, kRoot, kRoot, false, Write::kRenamed, 0755, true},
      {0755, true, kRoot, kRoot, true, Write::kInPlace, 0755, true},
      // Only a privileged writer may give a file a capability: the owner's
      // write goes in place, and the kernel takes the capability.
      {0755, true, kNobody, kNobody, false, Write::kInPlace, 0755, false},
      {0755, true, kNobody, kNobody, true, Write::kInPlace, 0755, false},
      // Another user's file: the writer may not set the bit again.
      {04766, false, kRoot, kNobody, false, Write::kInPlace, 0766, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << std::oct << c.mode << std::dec << (c.capability ? " with a capability" : "")
                 << ", owned by " << c.owner << ", written by " << c.writer
                 << (c.linked ? ", with a second link" : ""));
    const TempDir dir;
    const std::filesystem::path folder = dir.path() / "situation";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const std::string name = File(folder, "p.ini", c.owner, c.mode);
    ASSERT_FALSE(name.empty());
    const std::string path = (folder / name).string();
    if (c.capability) {
      ASSERT_TRUE(SetAttribute(path, "security.capability", Capability())) << std::strerror(errno);
    }
    if (c.linked) std::filesystem::create_hard_link(path, folder / "other.ini");
    const FileIdentity before = IdentityOf(path);
    const std::optional<Outcome> outcome = ReadAndWrite(folder, name, c.writer);
    ASSERT_TRUE(outcome);
    EXPECT_NE(outcome->write_result, 0) << std::strerror(outcome->write_error);
    const FileIdentity after = IdentityOf(path);
    EXPECT_EQ(ReadFile(path), kAfter);
    EXPECT_EQ(after.inode == before.inode, c.write == Write::kInPlace);
    EXPECT_EQ(after.mode & 07777, c.mode_after) << std::oct << (after.mode & 07777);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    const auto capability = after.attributes.find("security.capability");
    EXPECT_EQ(capability != after.attributes.end(), c.capability_after);
    if (c.capability_after && capability != after.attributes.end()) {
      EXPECT_EQ(capability->second, Capability());
    }
  }
}

}  // namespace
}  // namespace varnholt::testing
