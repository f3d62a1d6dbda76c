/* SPDX-License-Identifier: MIT */
// What a write must keep of a test file besides its bytes: its identity,
// extended attributes and inode flags included (Linux).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace varnholt::testing {

// Whether a path that names a symbolic link stands for the link's target
// or for the link itself.
enum class Links { kFollowed, kNotFollowed };

// The extended attributes of the file at `path`, by name.
std::map<std::string, std::string> Attributes(const std::string& path,
                                              Links links = Links::kFollowed);

// The file at `path` as a write must keep it: its kind and permissions,
// owner, links, attributes and inode flags, and its inode unless the write went by
// rename. All empty (`exists` false) where the path names nothing.
struct FileIdentity {
  bool exists = false;
  ino_t inode = 0;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  nlink_t links = 0;
  std::map<std::string, std::string> attributes;
  int flags = 0;  // inode flags, of a regular file
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& path, Links links = Links::kFollowed);

// The same with the inode left out: what a write by rename keeps as well.
FileIdentity IdentityKeptByRename(const std::string& path);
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
