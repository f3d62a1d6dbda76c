// SPDX-License-Identifier: MIT
#include "support/file_attributes.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>

namespace varnholt::testing {

// Lists the names, then reads each value. Both buffers hold 65536 bytes, the most Linux allows for
// a list or a value, so one call each is enough. A list that cannot be read gives an empty map, as
// for a file without attributes.
std::map<std::string, std::string> Attributes(const std::string& path, Links links) {
  const bool follow = links == Links::kFollowed;
  std::map<std::string, std::string> attributes;
  std::string names(65536, '\0');
  const ssize_t size = (follow ? listxattr : llistxattr)(path.c_str(), names.data(), names.size());
  if (size < 0) return attributes;
  names.resize(static_cast<std::size_t>(size));
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const std::string name = names.c_str() + at;
    std::string value(65536, '\0');
    const ssize_t length =
        (follow ? getxattr : lgetxattr)(path.c_str(), name.c_str(), value.data(), value.size());
    // A value that cannot be read is kept as an empty one, so its name still shows.
    value.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    attributes[name] = value;
  }
  return attributes;
}

FileIdentity IdentityOf(const std::string& path, Links links) {
  struct stat status {};
  if ((links == Links::kFollowed ? stat : lstat)(path.c_str(), &status) != 0) return {};
  // The values follow the member order of FileIdentity. A link that is not followed is no regular
  // file, so InodeFlags, which would open its target, is not called.
  return {true,
          status.st_ino,
          status.st_mode,
          status.st_uid,
          status.st_gid,
          status.st_nlink,
          Attributes(path, links),
          S_ISREG(status.st_mode) ? InodeFlags(path) : 0};
}

FileIdentity IdentityKeptByRename(const std::string& path) {
  FileIdentity identity = IdentityOf(path);
  identity.inode = 0;
  return identity;
}

int InodeFlags(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int flags = 0;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  if (fd >= 0) close(fd);
  return flags;
}

bool SetInodeFlags(const std::string& path, int flags) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // Replaces the whole set, so to add a flag pass the present ones with it.
  const bool set = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return set;
}

std::string AclGranting(uid_t user) {
  // A version word, then entries of a tag, a permission set and an id.
  std::string acl;
  const auto put = [&](uint32_t value, std::size_t width) {
    // Low byte first, as the stored format is little-endian. The version's 4 bytes and five
    // entries of 8 make 44.
    for (std::size_t i = 0; i < width; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  const auto entry = [&](uint16_t tag, uint16_t permissions, uint32_t id) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  };
  constexpr uint32_t kNoId = 0xffffffff;
  put(2, 4);
  entry(0x01, 6, kNoId);  // the owner
  entry(0x02, 6, user);   // the named user
  entry(0x04, 4, kNoId);  // the group
  // The mask caps the named user: 6 masked by 6 leaves read and write, while a mask of 4 would
  // take write away.
  entry(0x10, 6, kNoId);  // the mask
  entry(0x20, 4, kNoId);  // others
  return acl;
}

}  // namespace varnholt::testing
