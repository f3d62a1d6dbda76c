/* SPDX-License-Identifier: MIT */
// The two answers of the system that watch branches on and that Wine
// cannot be made to vary: it calls every drive fixed, and every console
// takes VT sequences. They live in platform.cpp alone, so that a test
// build links stand-ins for them in its place (tests/win32/).
#pragma once

#include <windows.h>

namespace varnholt::cli::watch {

// GetDriveTypeA of the root `root` ("C:\").
UINT DriveType(const char* root);

// SetConsoleMode of `console`.
bool SetMode(HANDLE console, DWORD mode);

}  // namespace varnholt::cli::watch
