# SPDX-License-Identifier: MIT
# What `cmake --install` puts in place: the library (on Windows the DLL and
# both import libraries) and its header, the command-line host, a CMake
# package (Varnholt::varnholt) and varnholt.pc; elsewhere also the manual
# pages and the bash completion.
include(CMakePackageConfigHelpers)

install(TARGETS varnholt EXPORT VarnholtTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  # Beside MinGW's libVarnholt.dll.a: the import library for MSVC-style
  # linkers (see Win32Dll.cmake).
  install(FILES $<TARGET_LINKER_FILE_DIR:varnholt>/Varnholt.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
if(TARGET varnholt_cli)
  install(TARGETS varnholt_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The shapes of the command's JSON, for tools that read it, and the
  # Prometheus alert rules for the runs that `varnholt metrics` exposes.
  install(FILES ${PROJECT_SOURCE_DIR}/cli/schema/varnholt.schema.json
                ${PROJECT_SOURCE_DIR}/cli/alerts/alerts.yml
          DESTINATION ${VARNHOLT_SCHEMA_DIR})
endif()
# The manual pages and the command's bash completion, where they are read.
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/man/varnholt.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
  if(TARGET varnholt_cli)
    install(FILES ${PROJECT_SOURCE_DIR}/man/varnholt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/completion/varnholt
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  endif()
endif()

set(_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Varnholt)
install(EXPORT VarnholtTargets NAMESPACE Varnholt:: DESTINATION ${_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VarnholtConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VarnholtConfig.cmake INSTALL_DESTINATION ${_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VarnholtConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VarnholtConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/VarnholtConfigVersion.cmake
        DESTINATION ${_cmake_dir})

# The prefix is found from where the .pc file lies, so that an install with
# --prefix or DESTDIR stays correct. GNUInstallDirs may give an absolute
# libdir or includedir; those are taken as they are. In /usr, where the
# system's packages put their files, the prefix is written as it is, so that
# pkg-config gives the system's folders (which it leaves out), not a path
# through the .pc file's folder.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(VARNHOLT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH _up "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
  set(VARNHOLT_PC_PREFIX "\${pcfiledir}/${_up}")
endif()
foreach(_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
    set(VARNHOLT_PC_${_dir} "${CMAKE_INSTALL_${_dir}}")
  else()
    set(VARNHOLT_PC_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
  endif()
endforeach()
# The name to link: -lVarnholt finds MinGW's libVarnholt.dll.a on Windows.
if(WIN32)
  set(VARNHOLT_PC_LIBRARY Varnholt)
else()
  set(VARNHOLT_PC_LIBRARY varnholt)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/varnholt.pc.in ${CMAKE_CURRENT_BINARY_DIR}/varnholt.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/varnholt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
