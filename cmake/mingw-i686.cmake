# SPDX-License-Identifier: MIT
# Cross-compiling for the real target, 32-bit Windows, with Debian's MinGW-w64 (i686):
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DTARN_BUILD_TESTS=OFF
#
# The compiler's "posix" thread model is used rather than "win32": with GCC 12 only the posix
# model gives std::mutex, which the host's allocator uses. Its thread library (winpthread) is
# linked statically like libgcc and libstdc++, so no binary of ours needs a MinGW runtime DLL:
# the DLLs and tarn.exe import Windows system DLLs only (KERNEL32.dll, msvcrt.dll, ...).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TARN_MINGW_PREFIX i686-w64-mingw32)
find_program(TARN_MINGW_CXX NAMES ${TARN_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(TARN_MINGW_CC NAMES ${TARN_MINGW_PREFIX}-gcc-posix REQUIRED)
set(CMAKE_C_COMPILER ${TARN_MINGW_CC})
set(CMAKE_CXX_COMPILER ${TARN_MINGW_CXX})
set(CMAKE_RC_COMPILER ${TARN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static makes the linker take the static archive of every library it has one of (libgcc,
# libstdc++, winpthread); the Windows system libraries exist only as import libraries, so they
# stay DLL imports. For the DLLs this is the same choice as for the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here run under Wine on this machine (the tests in tests/windows do so).
find_program(TARN_WINE NAMES wine)
if(TARN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARN_WINE})
endif()
