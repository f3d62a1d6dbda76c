// Reads a profile file only as far as one lookup needs.
#pragma once

#include <optional>
#include <string_view>

namespace varnholt::profile {

// The value of `key` in `section` of the file at `path` as written (blanks
// trimmed, quotes kept), or nothing when the file, section or key is
// missing or the key's line has no '='. A file that is not a regular file
// (a FIFO, a device, a socket, a folder) or is in UTF-16 reads as missing,
// at once. errno is left as it was when the file could be read; otherwise
// it says why not (ENOENT, EACCES, EISDIR, EOPNOTSUPP, EILSEQ, ...). The
// view points into a buffer of the calling thread and is valid until its
// next call.
std::optional<std::string_view> FindValue(const char* path, std::string_view section,
                                          std::string_view key);

}  // namespace varnholt::profile
