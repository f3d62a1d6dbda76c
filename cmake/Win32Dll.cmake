# Varnholt.dll: the exact export table of the module-definition file, the
# runtime linked in, and an import library for __stdcall hosts.
function(varnholt_win32_dll target def)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME Varnholt
    PREFIX ""
    LINK_DEPENDS ${def})
  # __stdcall symbols are decorated ("LoadFile@4"); --kill-at exports them
  # by their plain names, as hosts look them up.
  target_sources(${target} PRIVATE ${def})
  target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -static -Wl,--kill-at)
  # The linker's own import library would name the undecorated symbols; a
  # __stdcall host refers to "_LoadFile@4", which dlltool -k maps to the
  # plain export.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} -d ${def} -D Varnholt.dll -k -l $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
endfunction()
