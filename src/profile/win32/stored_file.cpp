// SPDX-License-Identifier: MIT
#include "profile/stored_file.h"

#include <cerrno>

namespace varnholt::profile {

// kernel32 reads the library's files itself; this serves the command's own
// read, where a console or a pipe named as the file is no file either.
bool IsStoredFile(int, const struct stat& status) {
  if (S_ISREG(status.st_mode)) return true;
  errno = S_ISDIR(status.st_mode) ? EISDIR : EOPNOTSUPP;
  return false;
}

}  // namespace varnholt::profile
