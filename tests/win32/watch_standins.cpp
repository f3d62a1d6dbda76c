// SPDX-License-Identifier: MIT
// The two system answers of watch, for a test build of the command linked
// with these in place of the real ones, since Wine calls every drive fixed
// and lets every console take VT sequences: VARNHOLT_REMOTE_DRIVES=Z makes
// Z: a network drive, VARNHOLT_NO_VT=1 makes the console refuse the
// sequences.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "watch/win32/platform.h"

namespace varnholt::cli::watch {

UINT DriveType(const char* root) {
  const char* remote = std::getenv("VARNHOLT_REMOTE_DRIVES");
  if (remote != nullptr && std::strchr(remote, std::toupper(static_cast<unsigned char>(root[0])))) {
    return DRIVE_REMOTE;
  }
  return GetDriveTypeA(root);
}

bool SetMode(HANDLE console, DWORD mode) {
  const char* no_vt = std::getenv("VARNHOLT_NO_VT");
  if (no_vt != nullptr && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return SetConsoleMode(console, mode) != 0;
}

}  // namespace varnholt::cli::watch
