#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What our Windows binaries import: Windows system DLLs only. libgcc, libstdc++ and winpthread
# are linked in statically, so neither DLL (nor tarn.exe) needs a MinGW runtime DLL beside it,
# and a host can load the DLLs from any folder.
#   tests/windows/imports.sh BIN-DIR      (the folder with tarnwks.dll, brindlio.dll, tarn.exe)
# Prints "ok NAME" or "FAIL NAME: why" per binary; exits 1 on any failure.
set -uo pipefail

bin=$1
objdump=${TARN_MINGW_OBJDUMP:-i686-w64-mingw32-objdump}
# The DLLs every Windows installation has (compared without regard to case).
system_dlls='^(kernel32|ntdll|msvcrt|ucrtbase|user32|advapi32|shell32|ole32|oleaut32|ws2_32|api-ms-win-[a-z0-9-]+)\.dll$'
failures=0

for binary in tarnwks.dll brindlio.dll tarn.exe; do
  imports=$("$objdump" -p "$bin/$binary" | awk '/DLL Name:/ { print $NF }')
  others=$(grep -viE "$system_dlls" <<<"$imports")
  if [ -z "$imports" ]; then
    echo "FAIL $binary imports system DLLs only: objdump shows no import table"
    failures=$((failures + 1))
  elif [ -n "$others" ]; then
    echo "FAIL $binary imports system DLLs only: also imports $(tr '\n' ' ' <<<"$others")"
    failures=$((failures + 1))
  else
    echo "ok $binary imports system DLLs only ($(tr '\n' ' ' <<<"$imports" | sed 's/ $//'))"
  fi
done

[ "$failures" = 0 ]
