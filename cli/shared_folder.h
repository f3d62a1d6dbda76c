/* SPDX-License-Identifier: MIT */
// Whether a process file may have been made by someone else: a file that
// is not the user's in a folder that others may write, whose readers take
// whatever is there as it is.
#pragma once

#include <optional>
#include <string>

namespace varnholt::cli {

// Why the file at `path` may have been made by someone other than the user
// running the command: it is not theirs, and someone else may write the
// folder of `path` (its group or all others may, sticky or not, or it is
// neither that user's nor root's). Nothing when neither holds, when either
// cannot be looked at, and on Windows.
std::optional<std::string> MadeByOthers(const std::string& path);

}  // namespace varnholt::cli
