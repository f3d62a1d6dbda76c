#include "profile/linux/file_identity.h"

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
  const auto list = Fetch([&](char* buffer, std::size_t size) {
    return RetryOnInterrupt([&] { return Sys().flistxattr(fd, buffer, size); });
  });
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

// An attribute removed after the names were listed (ENODATA) is not there
// to copy, nor to remove.
Copy CopyAttributes(int from, int to) {
  const auto wanted = AttributeNames(from);
  if (!wanted) return Why(errno);
  const auto present = AttributeNames(to);
  if (!present) return Why(errno);
  // Such as an ACL inherited from the folder's default ACL.
  for (const std::string& name : *present) {
    if (std::find(wanted->begin(), wanted->end(), name) == wanted->end() &&
        RetryOnInterrupt([&] { return Sys().fremovexattr(to, name.c_str()); }) != 0 &&
        errno != ENODATA) {
      return Why(errno);
    }
  }
  for (const std::string& name : *wanted) {
    const auto value = Fetch([&](void* buffer, std::size_t size) {
      return RetryOnInterrupt([&] { return Sys().fgetxattr(from, name.c_str(), buffer, size); });
    });
    if (!value) {
      if (errno == ENODATA) continue;
      return Why(errno);
    }
    if (RetryOnInterrupt([&] {
          return Sys().fsetxattr(to, name.c_str(), value->data(), value->size(), 0);
        }) != 0) {
      return Why(errno);
    }
  }
  return Copy::kDone;
}

}  // namespace

Copy CopyIdentity(int from, const struct stat& status, int to) {
  // The mode comes after the owner, since a change of owner clears the
  // set-user-ID and set-group-ID bits; an ACL comes last, as it sets the
  // mode's group bits itself.
  if (RetryOnInterrupt([&] { return Sys().fchown(to, status.st_uid, status.st_gid); }) != 0) {
    // EINVAL: an owner or group with no id in this process's user namespace.
    return errno == EINVAL ? Copy::kRefused : Why(errno);
  }
  if (RetryOnInterrupt([&] { return Sys().fchmod(to, status.st_mode & 07777); }) != 0) {
    return Why(errno);
  }
  return CopyAttributes(from, to);
}

}  // namespace varnholt::profile
