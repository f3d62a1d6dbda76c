# SPDX-License-Identifier: MIT
# Varnholt.dll: the exact export table of the module-definition file, the
# runtime linked in, and import libraries for MinGW and for MSVC-style
# linkers.
find_program(VARNHOLT_LLVM_DLLTOOL llvm-dlltool REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VARNHOLT_DLLTOOL_MACHINE i386:x86-64 CACHE INTERNAL "llvm-dlltool's name of the target")
else()
  set(VARNHOLT_DLLTOOL_MACHINE i386 CACHE INTERNAL "llvm-dlltool's name of the target")
endif()

# The module-definition file for this architecture, from one written for
# 32-bit x86: only there do __stdcall names carry their argument size
# ("LoadFile@4"). x64 has one calling convention and no decoration, so
# there the sizes go and the rest (names, ordinals) stays as it is.
function(varnholt_module_definition input output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  file(READ ${input} text)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    string(REGEX REPLACE "(^|\n);[^\n]*" "" text "${text}")
    string(REGEX REPLACE "([A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "\\1" text "${text}")
    string(PREPEND text "; Made from ${input} for x64: the names undecorated.")
  endif()
  file(GENERATE OUTPUT ${output} CONTENT "${text}")
endfunction()

function(varnholt_win32_dll target source_def)
  set(def ${CMAKE_CURRENT_BINARY_DIR}/Varnholt.def)
  varnholt_module_definition(${source_def} ${def})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME Varnholt
    PREFIX ""
    LINK_DEPENDS ${def})
  # On 32-bit x86, __stdcall symbols are decorated ("LoadFile@4"); --kill-at
  # exports them by their plain names, as hosts look them up.
  target_sources(${target} PRIVATE ${def})
  varnholt_version_resource(${target} Varnholt.dll "Typed access to an installer's process file")
  target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -static -Wl,--kill-at)
  # The linker's own import library would name the undecorated symbols; a
  # 32-bit __stdcall host refers to "_LoadFile@4", which -k maps to the
  # plain export, in both formats: MinGW's libVarnholt.dll.a and the
  # MSVC-style Varnholt.lib beside it. dlltool names the archive's members
  # and symbols after the output's path, so it is given the bare file name,
  # which keeps the build path out of the library.
  set(msvc_lib $<TARGET_LINKER_FILE_DIR:${target}>/Varnholt.lib)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} -d ${def} -D Varnholt.dll -k -l $<TARGET_LINKER_FILE_NAME:${target}>
    COMMAND ${VARNHOLT_LLVM_DLLTOOL} -m ${VARNHOLT_DLLTOOL_MACHINE} -d ${def} -D Varnholt.dll -k -l ${msvc_lib}
    WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:${target}>
    VERBATIM)
endfunction()
