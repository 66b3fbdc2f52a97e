# SPDX-License-Identifier: MIT
# Builds a host for 32-bit Windows on Linux with MinGW-w64, against this unpacked zip alone:
#
#   cmake -S my_host -B build-win32 -DCMAKE_TOOLCHAIN_FILE=<zip>/lib/cmake/tarnwks/mingw32-toolchain.cmake
#   cmake --build build-win32
#
# find_package(tarnwks) then finds the CMake package of the zip this file lies in (the folder
# two above it is the zip's top) and no package of the build machine's; libraries and headers
# come from the zip and from MinGW's own folder. The compilers are MinGW-w64's i686 ones
# (Debian's gcc-mingw-w64-i686); set TARNWKS_MINGW_PREFIX for another triplet's name.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

if(NOT TARNWKS_MINGW_PREFIX)
  set(TARNWKS_MINGW_PREFIX i686-w64-mingw32)
endif()
set(CMAKE_C_COMPILER ${TARNWKS_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TARNWKS_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${TARNWKS_MINGW_PREFIX}-windres)

get_filename_component(TARNWKS_ZIP_ROOT "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH ${TARNWKS_ZIP_ROOT} /usr/${TARNWKS_MINGW_PREFIX})
list(APPEND CMAKE_PREFIX_PATH ${TARNWKS_ZIP_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C runtime's helper library linked in, so that a host needs no MinGW DLL beside it: only
# the zip's two DLLs and Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc")
