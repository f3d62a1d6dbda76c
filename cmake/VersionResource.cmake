# SPDX-License-Identifier: MIT
# varnholt_version_resource(TARGET FILENAME DESCRIPTION): gives a Windows
# binary its VERSIONINFO resource, compiled by windres, with the project's
# version, which comes from the header.
function(varnholt_version_resource target filename description)
  set(VARNHOLT_RC_FILENAME ${filename})
  set(VARNHOLT_RC_DESCRIPTION ${description})
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "EXECUTABLE")
    set(VARNHOLT_RC_FILETYPE VFT_APP)
  else()
    set(VARNHOLT_RC_FILETYPE VFT_DLL)
  endif()
  set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${_rc} @ONLY)
  target_sources(${target} PRIVATE ${_rc})
endfunction()
