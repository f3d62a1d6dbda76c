# SPDX-License-Identifier: MIT
# `cmake --install` of a Windows build lays out exactly these files: the DLL,
# its two import libraries (MinGW's and the MSVC-style one), the header, the
# command-line host and the schema of its JSON when it is built, and the
# CMake and pkg-config packages.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed")
endif()
file(GLOB_RECURSE found RELATIVE ${PREFIX} ${PREFIX}/*)
# The per-configuration targets file is named after the build type.
list(TRANSFORM found REPLACE "^(lib/cmake/Varnholt/VarnholtTargets-)[a-z]+(\\.cmake)$" "\\1CONFIG\\2")
list(SORT found)
set(expected
  bin/Varnholt.dll
  include/varnholt.h
  lib/Varnholt.lib
  lib/cmake/Varnholt/VarnholtConfig.cmake
  lib/cmake/Varnholt/VarnholtConfigVersion.cmake
  lib/cmake/Varnholt/VarnholtTargets-CONFIG.cmake
  lib/cmake/Varnholt/VarnholtTargets.cmake
  lib/libVarnholt.dll.a
  lib/pkgconfig/varnholt.pc)
if(WITH_CLI)
  list(APPEND expected bin/varnholt.exe share/varnholt/alerts.yml share/varnholt/varnholt.schema.json)
endif()
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "installed files differ:\n  found:    ${found}\n  expected: ${expected}")
endif()
message(STATUS "installed: ${found}")
