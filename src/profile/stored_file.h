/* SPDX-License-Identifier: MIT */
// What may be read as a process file: the one test that the engine's reads
// and writes and the command's own read of a whole file share, so that
// they refuse the same files with the same errno.
#pragma once

#include <sys/stat.h>

namespace varnholt::profile {

// Whether the open file `fd`, of `status`, is a regular file of a file
// system that stores its bytes. False with errno set otherwise: EISDIR for
// a folder; EOPNOTSUPP for a FIFO, a device, a socket, and a file of the
// kernel's own file systems (/proc, /sys and the like) that says it is
// empty: its bytes are made up as they are read, and may never end
// (/proc/self/pagemap gives 8 bytes for every page of the address space),
// as with /dev/zero.
bool IsStoredFile(int fd, const struct stat& status);

}  // namespace varnholt::profile
