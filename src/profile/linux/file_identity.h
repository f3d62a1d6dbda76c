/* SPDX-License-Identifier: MIT */
// What a file is besides its bytes: owner, group, mode, extended attributes
// (POSIX ACLs and security labels among them) and the inode flags its owner
// may set (chattr's d, A, S, C and the like). A file that
// replaces another must carry all of it.
#pragma once

#include <sys/stat.h>

namespace varnholt::profile {

enum class Copy {
  kDone,
  // This process may not give a file all of it, or the file system cannot
  // hold it: the identity can be kept only by not replacing the file.
  kRefused,
  // Any other failure, such as EIO, ENOSPC or ENOMEM; errno names it.
  kFailed,
};

// Gives the file open as `to` the owner, group, mode, extended attributes
// and owner's inode flags of the file open as `from`, whose status is
// `status`, and no other attributes or such flags.
Copy CopyIdentity(int from, const struct stat& status, int to);

}  // namespace varnholt::profile
