// SPDX-License-Identifier: MIT
#include "profile/stored_file.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include "profile/linux/system_calls.h"

namespace varnholt::profile {

// The kernel's files that give a size hold no more than it, and a process
// file is seldom empty, so a read seldom pays for the file system's name.
bool IsStoredFile(int fd, const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return Fail(S_ISDIR(status.st_mode) ? EISDIR : EOPNOTSUPP);
  if (status.st_size != 0) return true;
  struct statfs system {};
  if (Os::fstatfs(fd, &system) != 0) return false;
  switch (system.f_type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
      return Fail(EOPNOTSUPP);
    default:
      return true;
  }
}

}  // namespace varnholt::profile
