#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The export tables of the two DLLs, as the PE file itself holds them (read with objdump):
# the host resolves the reader's entries and the storage library's entry 26 by ordinal, so the
# numbers are the interface, and tools resolve the storage library's other functions by name,
# so those names must be undecorated (no leading '_', no '@N' of __stdcall).
#   tests/windows/export_table.sh BIN-DIR      (the folder with tarnwks.dll and brindlio.dll)
# Prints "ok NAME" or "FAIL NAME: why" per check; exits 1 on any failure.
set -uo pipefail

bin=$1
objdump=${TARN_MINGW_OBJDUMP:-i686-w64-mingw32-objdump}
failures=0
ok() { echo "ok $1"; }
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }

# "ORDINAL NAME" per named export. objdump lists each name with its index into the address
# table; the ordinal is that index plus the table's ordinal base (binutils that print the
# ordinal itself as "+base[N]" are read as such).
named_exports() {
  "$objdump" -p "$1" | awk '
    /^Export Address Table -- Ordinal Base/ { base = $NF }
    /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && /^[ \t]*$/ { names = 0 }
    names && match($0, /\[ *[0-9]+\]/) {
      index_text = substr($0, RSTART + 1, RLENGTH - 2)
      ordinal = index_text + base
      if (match($0, /\+base\[ *[0-9]+\]/)) ordinal = substr($0, RSTART + 6, RLENGTH - 7) + 0
      print ordinal, $NF
    }' | sort -n
}

reader_expected="26 tarnGetReaderInterface
27 tarnAllocateContext
28 tarnCloseStream
29 tarnFillBuffer
30 tarnFreeContext
31 tarnInitDoc
32 tarnOpenStream
33 tarnVersion
34 tarnResultText
35 tarnLastFailure
36 tarnFailureText"

reader_actual=$(named_exports "$bin/tarnwks.dll")
if [ "$reader_actual" = "$reader_expected" ]; then
  ok "tarnwks.dll exports exactly its seven entries, its version and its failure texts at ordinals 26 to 36"
else
  fail "tarnwks.dll exports exactly its seven entries, its version and its failure texts at ordinals 26 to 36" \
       "found: $(tr '\n' ',' <<<"$reader_actual")"
fi

storage_actual=$(named_exports "$bin/brindlio.dll")
if grep -qx "26 brindlioFillStorageIo" <<<"$storage_actual"; then
  ok "brindlio.dll exports brindlioFillStorageIo at ordinal 26"
else
  fail "brindlio.dll exports brindlioFillStorageIo at ordinal 26" "found: $(tr '\n' ',' <<<"$storage_actual")"
fi
if grep -qx "34 brindlioVersion" <<<"$storage_actual"; then
  ok "brindlio.dll exports brindlioVersion at ordinal 34"
else
  fail "brindlio.dll exports brindlioVersion at ordinal 34" "found: $(tr '\n' ',' <<<"$storage_actual")"
fi
if [ -n "$storage_actual" ] && awk '$1 < 26 { bad = 1 } END { exit bad }' <<<"$storage_actual"; then
  ok "brindlio.dll numbers its other exports after 26"
else
  fail "brindlio.dll numbers its other exports after 26" "found: $(tr '\n' ',' <<<"$storage_actual")"
fi

for dll in tarnwks.dll brindlio.dll; do
  decorated=$(named_exports "$bin/$dll" | awk '$2 ~ /^_|@/ { print $2 }')
  if [ -z "$decorated" ]; then
    ok "$dll exports undecorated names"
  else
    fail "$dll exports undecorated names" "decorated: $(tr '\n' ' ' <<<"$decorated")"
  fi
done

# Each DLL names itself and its version in one string, as tests/cli/version_strings.sh checks
# of the native libraries (counted rather than grep -q, which would cut strings' pipe short).
for pair in tarnwks=tarnwks.dll brindlio=brindlio.dll; do
  name=${pair%%=*} dll=${pair#*=}
  found=$(strings "$bin/$dll" | grep -cE "^$name [0-9]+\.[0-9]+\.[0-9]+\$" || true)
  if [ "$found" -gt 0 ]; then
    ok "$dll holds \"$name VERSION\""
  else
    fail "$dll holds \"$name VERSION\"" "strings finds no such line"
  fi
done

[ "$failures" = 0 ]
