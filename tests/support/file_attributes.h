// Extended attributes and inode flags of test files (Linux).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace varnholt::testing {

// The extended attributes of the file at `path`, by name.
std::map<std::string, std::string> Attributes(const std::string& path);

// The inode flags (FS_IOC_GETFLAGS) of the file at `path`; 0 where the
// file system has none.
int InodeFlags(const std::string& path);

// Sets the inode flags of the file at `path`, as chattr does; false when
// the file system or this process cannot.
bool SetInodeFlags(const std::string& path, int flags);

// An ACL, as the kernel stores it in system.posix_acl_access or
// system.posix_acl_default, that grants `user` read and write beside the
// owner (read and write), the group and others (read).
std::string AclGranting(uid_t user);

}  // namespace varnholt::testing
