// What a file is besides its bytes: owner, group, mode and extended
// attributes (POSIX ACLs and security labels among them). A file that
// replaces another must carry all of it.
#pragma once

#include <sys/stat.h>

namespace varnholt::profile {

// Gives the file open as `to` the owner, group, mode and extended
// attributes of the file open as `from`, whose status is `status`, and no
// other attributes. False when any of it cannot be done, as for a writer
// that may not give a file away.
bool CopyIdentity(int from, const struct stat& status, int to);

}  // namespace varnholt::profile
