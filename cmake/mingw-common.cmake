# SPDX-License-Identifier: MIT
# What both MinGW-w64 cross builds share; the including toolchain file sets
# CMAKE_SYSTEM_PROCESSOR and VARNHOLT_MINGW (the target triplet). The -win32
# variant of the compiler uses Windows' own threads, so nothing pulls in a
# pthread DLL.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${VARNHOLT_MINGW}-gcc-win32)
set(CMAKE_CXX_COMPILER ${VARNHOLT_MINGW}-g++-win32)
set(CMAKE_RC_COMPILER ${VARNHOLT_MINGW}-windres)
set(CMAKE_DLLTOOL ${VARNHOLT_MINGW}-dlltool)
set(CMAKE_OBJDUMP ${VARNHOLT_MINGW}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VARNHOLT_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test programs carry their runtime, so Wine needs no MinGW DLLs to run them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine, in a prefix that belongs to this build. WINEARCH is
# set only where it matters: a 64-bit program needs a prefix made by a Wine
# with its 64-bit part, and naming the architecture makes a prefix or a Wine
# without it fail with a clear message instead of "Bad EXE format".
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  list(PREPEND CMAKE_CROSSCOMPILING_EMULATOR env WINEARCH=win64)
endif()
