// SPDX-License-Identifier: MIT
#include "platform.h"

namespace varnholt::cli::watch {

// Remote appends the trailing backslash this call needs.
UINT DriveType(const char* root) {
  return GetDriveTypeA(root);
}

// A refused mode makes OnTerminal report no terminal.
bool SetMode(HANDLE console, DWORD mode) {
  return SetConsoleMode(console, mode) != 0;
}

}  // namespace varnholt::cli::watch
