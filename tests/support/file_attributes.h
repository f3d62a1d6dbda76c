// Extended attributes of test files (Linux).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace varnholt::testing {

// The extended attributes of the file at `path`, by name.
std::map<std::string, std::string> Attributes(const std::string& path);

// An ACL, as the kernel stores it in system.posix_acl_access or
// system.posix_acl_default, that grants `user` read and write beside the
// owner (read and write), the group and others (read).
std::string AclGranting(uid_t user);

}  // namespace varnholt::testing
