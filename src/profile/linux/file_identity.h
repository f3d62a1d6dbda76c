/* SPDX-License-Identifier: MIT */
// What a file is besides its bytes: owner, group, mode, extended attributes
// (POSIX ACLs and security labels among them) and the inode flags its owner
// may set (chattr's d, A, S, C and the like). A file that
// replaces another must carry all of it.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace varnholt::profile {

enum class Copy {
  kDone,
  // This process may not give a file all of it, or the file system cannot
  // hold it: the identity can be kept only by not replacing the file.
  kRefused,
  // Any other failure, such as EIO, ENOSPC or ENOMEM; errno names it.
  kFailed,
};

// What the kernel takes from a file as data is written to it or it is
// truncated: its set-user-ID and set-group-ID bits, where the writer lacks
// CAP_FSETID, and its file capability (security.capability) always. A
// writer sets them again after its last write.
struct Privileges {
  mode_t mode = 0;                        // the file's mode, set again when it has a set-ID bit
  std::optional<std::string> capability;  // the value of security.capability
};

// Gives the file open as `to` the owner, group, mode, extended attributes
// and owner's inode flags of the file open as `from`, whose status is
// `status`, and no other attributes or such flags; `privileges` gets what
// to set again once the data is written.
Copy CopyIdentity(int from, const struct stat& status, int to, Privileges& privileges);

// The privileges of the file open as `fd`, whose status is `status`, for a
// write into the file itself; nothing, with errno set, when they cannot be
// read.
std::optional<Privileges> PrivilegesOf(int fd, const struct stat& status);

// Sets `privileges` again on the file open as `fd`: the mode, then the
// capability. kRefused where this process may not, such as a plain user
// who does not own the file.
Copy RestorePrivileges(int fd, const Privileges& privileges);

}  // namespace varnholt::profile
