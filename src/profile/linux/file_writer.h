// Stores one value in a profile file, durably, keeping what the file is.
#pragma once

#include <optional>
#include <string_view>

namespace varnholt::profile {

// Makes `key` of `section` in the file at `path` read as `value`, creating
// the file when it is missing. One lock, held from the open to the end,
// keeps writers out of each other's read-modify-write; readers take none.
//
// The file is replaced (temp file, fsync, rename, fsync of the folder) when
// that keeps everything it is: it has one link, its folder takes a new
// file, and the new file can be given its owner, group, mode and extended
// attributes. A reader or a crash then sees the old file or the new one. A
// regular file at the temp name is a killed writer's and is removed.
// Otherwise, and when anything else holds the temp name, the new bytes go
// into the file itself, with a truncate and an fsync, and inode, owner,
// links and attributes stay.
//
// Returns true when stored. On false errno names the first cause, and the
// file is as it was, with one exception: when the last sync failed (of the
// folder after the rename, or of the file written in place) the new bytes
// are in place, but a crash may still lose them.
bool WriteValue(const char* path, std::string_view section, std::string_view key,
                std::string_view value);

// Removes every line of `key` in each section named `section` of the file
// at `path`, or without a key every such section (PlanRemoval), with the same lock and
// the same replace-or-rewrite as WriteValue. A missing file, section or key
// is nothing to remove: true, and nothing is written or created.
bool RemoveValues(const char* path, std::string_view section, std::optional<std::string_view> key);

}  // namespace varnholt::profile
