/* SPDX-License-Identifier: MIT */
// A file replaced whole by rename, for output that another program picks up
// from a folder: it sees the old file or the new one, never a part.
#pragma once

#include <string>
#include <string_view>

namespace varnholt::cli {

// Writes `contents` to a new file in the folder of `path`, under a name
// that does not end in `path`'s own extension, and renames it over `path`.
// The new file has the mode of the one it replaces, or 0644 whatever the
// umask when there was none, so that a collector running as another user
// reads it. On Windows a file held open by a reader is retried for up to
// 2 s. Throws a Failure naming `path` with the system's reason; the new
// file is then removed and `path` is as it was.
void ReplaceByRename(const std::string& path, std::string_view contents);

}  // namespace varnholt::cli
