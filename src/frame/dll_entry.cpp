// SPDX-License-Identifier: MIT
// The DLL's load entry: the library keeps no per-process or per-thread state
// that would need setting up, so every notification succeeds.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
