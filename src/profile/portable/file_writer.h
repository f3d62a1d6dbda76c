// Stores one value in a profile file, atomically and durably.
#pragma once

#include <string_view>

namespace varnholt::profile {

// Makes `key` of `section` in the file at `path` read as `value`. The file
// is replaced as a whole (temp file, fsync, rename, fsync of the folder), so
// a reader or a crash sees the old file or the new one, never a mix. Writers
// lock each other out for the whole read-modify-write. Returns false when
// nothing was stored; the file is then as it was.
bool WriteValue(const char* path, std::string_view section, std::string_view key,
                std::string_view value);

}  // namespace varnholt::profile
