# SPDX-License-Identifier: MIT
# Import libraries for our __stdcall DLLs that a MinGW program can link against.
#
# A caller compiled against our headers refers to a 32-bit __stdcall function by its decorated
# name (_tarnFillBuffer@20), while the DLL exports it undecorated ("tarnFillBuffer", listed in
# the module-definition file as `tarnFillBuffer = tarnFillBuffer@20 @29`). The import library
# that the linker writes beside the DLL (--out-implib) is made from the export names, so it
# offers only _tarnFillBuffer and no caller links against it. dlltool, given the decorated names
# and --kill-at, writes the one that maps each decorated symbol to its undecorated export: this
# replaces the linker's import library right after every link, so the build tree, the install
# and the exported CMake targets all carry the working one.
#
#   tarn_stdcall_import_library(TARGET DEF_FILE)
function(tarn_stdcall_import_library target def_file)
  if(NOT WIN32 OR NOT CMAKE_C_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  if(NOT CMAKE_DLLTOOL)
    find_program(CMAKE_DLLTOOL NAMES ${TARN_MINGW_PREFIX}-dlltool dlltool REQUIRED)
  endif()
  # The decorated name and the ordinal of every export line "NAME = NAME@BYTES @ORDINAL".
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
  file(STRINGS ${def_file} lines)
  set(exports "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*=[ \t]*([A-Za-z_][A-Za-z0-9_]*@[0-9]+)[ \t]+(@[0-9]+)")
      string(APPEND exports "    ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
    endif()
  endforeach()
  if(exports STREQUAL "")
    message(FATAL_ERROR "${def_file} lists no export of the form NAME = NAME@BYTES @ORDINAL")
  endif()
  set(import_def ${CMAKE_CURRENT_BINARY_DIR}/${target}-imports.def)
  file(WRITE ${import_def} "; Made from ${def_file}: the decorated names, for dlltool --kill-at.\nEXPORTS\n${exports}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --input-def ${import_def} --dllname $<TARGET_FILE_NAME:${target}> --kill-at
            --output-lib $<TARGET_LINKER_FILE:${target}>
    COMMENT "Import library of ${target} with its __stdcall names"
    VERBATIM)
endfunction()
