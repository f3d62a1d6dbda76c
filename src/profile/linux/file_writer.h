/* SPDX-License-Identifier: MIT */
// Stores one edit of a profile file, durably, keeping what the file is.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "profile/text/edit.h"

namespace varnholt::profile {

// What to change in a file's text, planned from that text as it is under
// the writers' lock; nothing when there is nothing to change.
using EditPlanner = std::function<std::optional<Edit>(std::string_view text)>;

// Makes one edit of the file that open(path, O_RDWR | O_CREAT) reaches,
// creating the file when it is missing. The kernel follows the path's
// links, so a symlink is followed, not replaced, and is refused where the
// kernel's link protections refuse that open. One lock, held from the open
// to the end, keeps writers out of each other's read-modify-write; readers
// take none. A write waits at most kLockWait (10 s) for other writers, then
// fails with EWOULDBLOCK; a signal does not end the wait.
//
// The file is replaced (a new file in its folder, fsync, rename, fsync of
// the folder) when that keeps everything it is: it has one link, its name
// is no mount point, its folder takes a new file, and the new file can be
// given its owner, group, mode, extended attributes and inode flags. A
// reader or a crash then sees the old file or the new one. The new file
// has no name until just before the rename, and then the file's own temp
// name, .NAME.vhtmp beside NAME, whose regular file of the file's owner,
// with one link and no lock, a killed writer's, is removed first; where
// that name holds anything else, a random one. Where the file system
// offers no unnamed file, it has that name from the start. Otherwise the
// new bytes go into the file itself, with a truncate and an fsync, and
// inode, owner, links and attributes stay; the set-ID bits and the file
// capability that the kernel clears as data is written are set again where
// this process may; when the file keeps its length, only the bytes that
// differ are written. An edit that changes no byte (a value stored again as
// it is) writes nothing: the file is only synced, so that what the write
// found is durable.
//
// Returns true when stored. On false errno names the first cause, and the
// file is as it was, with two exceptions: when the last sync failed (of the
// folder after the rename, or of the file written in place) the new bytes
// are in place, but a crash may still lose them; and a file the write
// created may stay, empty.
bool EditFile(const char* path, const EditPlanner& plan);

// EditFile with the edit that makes `key` of `section` read as `value`;
// EINVAL when that could not be read back as written.
bool WriteValue(const char* path, std::string_view section, std::string_view key,
                std::string_view value);

// EditFile with the edit that removes every line of `key` in each section
// named `section`, or without a key every such section (PlanRemoval). A
// missing file, section or key is nothing to remove: true, nothing is
// written, and a file the write had to create goes again.
bool RemoveValues(const char* path, std::string_view section, std::optional<std::string_view> key);

}  // namespace varnholt::profile
