// SPDX-License-Identifier: MIT
#include "profile/linux/file_identity.h"

#include <linux/fs.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "profile/linux/system_calls.h"

namespace varnholt::profile {

namespace {

// Calls `get(buffer, size)`, which answers like getxattr, with a buffer
// large enough; the size can grow between asking and getting. A size of 0
// is the answer: asked again with no room, the call would only tell a size
// again, which would then be taken for bytes.
template <typename Get>
std::optional<std::string> Fetch(Get get) {
  for (;;) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return std::nullopt;
    if (size == 0) return std::string();
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const ssize_t got = get(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return bytes;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

// What a failure of a call that gives `to` its identity means.
Copy Why(int error) {
  // ENOTSUP is EOPNOTSUPP on Linux.
  return error == EPERM || error == EACCES || error == ENOTSUP ? Copy::kRefused : Copy::kFailed;
}

// The names of the file's extended attributes; none where the file system
// has no such attributes.
std::optional<std::vector<std::string>> AttributeNames(int fd) {
  const auto list =
      Fetch([&](char* buffer, std::size_t size) { return Os::flistxattr(fd, buffer, size); });
  if (!list) {
    if (errno == ENOTSUP) return std::vector<std::string>{};
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list->size();) {
    const std::size_t end = list->find('\0', at);
    names.push_back(list->substr(at, end - at));
    at = end == std::string::npos ? list->size() : end + 1;
  }
  return names;
}

constexpr char kCapability[] = "security.capability";

// The value of attribute `name` of the file open as `fd`.
std::optional<std::string> AttributeOf(int fd, const char* name) {
  return Fetch(
      [&](void* buffer, std::size_t size) { return Os::fgetxattr(fd, name, buffer, size); });
}

// An attribute removed after the names were listed (ENODATA) is not there
// to copy, nor to remove. The capability is kept as well, to be set again
// after the data.
Copy CopyAttributes(int from, int to, std::optional<std::string>& capability) {
  const auto wanted = AttributeNames(from);
  if (!wanted) return Why(errno);
  const auto present = AttributeNames(to);
  if (!present) return Why(errno);
  // Such as an ACL inherited from the folder's default ACL.
  for (const std::string& name : *present) {
    if (std::find(wanted->begin(), wanted->end(), name) == wanted->end() &&
        Os::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) {
      return Why(errno);
    }
  }
  for (const std::string& name : *wanted) {
    const auto value = AttributeOf(from, name.c_str());
    if (!value) {
      if (errno == ENODATA) continue;
      return Why(errno);
    }
    if (Os::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) {
      return Why(errno);
    }
    if (name == kCapability) capability = value;
  }
  return Copy::kDone;
}

// The inode flags that a file's owner may set with chattr, which a new file
// must carry: the file system's own bits are left to it, and append-only
// and immutable forbid the write before it gets here.
constexpr int kOwnersFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                             FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL |
                             FS_NOCOW_FL;

// The new file may have inherited flags from its folder that the old one
// lacks; they go, as an inherited ACL does. A file system without inode
// flags answers ENOTTY or ENOTSUP: then neither file has any.
Copy CopyFlags(int from, int to) {
  int flags = 0;
  int now = 0;
  if (Os::ioctl(from, FS_IOC_GETFLAGS, &flags) != 0) {
    return errno == ENOTTY || errno == ENOTSUP ? Copy::kDone : Why(errno);
  }
  if (Os::ioctl(to, FS_IOC_GETFLAGS, &now) != 0) return Why(errno);
  int wanted = (now & ~kOwnersFlags) | (flags & kOwnersFlags);
  if (wanted == now || Os::ioctl(to, FS_IOC_SETFLAGS, &wanted) == 0) return Copy::kDone;
  return Why(errno);
}

}  // namespace

Copy CopyIdentity(int from, const struct stat& status, int to, Privileges& privileges) {
  // The mode comes after the owner, since a change of owner clears the
  // set-user-ID and set-group-ID bits; an ACL comes after the mode, as it
  // sets the mode's group bits itself; flags come last, as +i or +a would
  // forbid the rest (they are not copied, but a file system may add its own).
  if (Os::fchown(to, status.st_uid, status.st_gid) != 0) {
    // EINVAL: an owner or group with no id in this process's user namespace.
    return errno == EINVAL ? Copy::kRefused : Why(errno);
  }
  if (Os::fchmod(to, status.st_mode & 07777) != 0) {
    return Why(errno);
  }
  privileges.mode = status.st_mode;
  if (const Copy copy = CopyAttributes(from, to, privileges.capability); copy != Copy::kDone) {
    return copy;
  }
  return CopyFlags(from, to);
}

std::optional<Privileges> PrivilegesOf(int fd, const struct stat& status) {
  Privileges privileges{status.st_mode, AttributeOf(fd, kCapability)};
  if (!privileges.capability && errno != ENODATA && errno != ENOTSUP) return std::nullopt;
  return privileges;
}

// In the order CopyIdentity sets them: the mode before the attributes.
Copy RestorePrivileges(int fd, const Privileges& privileges) {
  if ((privileges.mode & (S_ISUID | S_ISGID)) != 0 &&
      Os::fchmod(fd, privileges.mode & 07777) != 0) {
    return Why(errno);
  }
  const std::optional<std::string>& capability = privileges.capability;
  if (capability &&
      Os::fsetxattr(fd, kCapability, capability->data(), capability->size(), 0) != 0) {
    return Why(errno);
  }
  return Copy::kDone;
}

}  // namespace varnholt::profile
