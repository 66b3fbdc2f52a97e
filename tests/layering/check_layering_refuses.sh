#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/check-layering on small trees of its own, each with one include against the order: it
# names that include and fails, and passes the same tree without it.
#   check_layering_refuses.sh SOURCE_DIR
set -uo pipefail
check=$1/tools/check-layering
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
# case NAME FILE INCLUDE EXPECTED: FILE (in an otherwise clean tree) includes INCLUDE; the check
# must fail with a line that starts with FILE and holds EXPECTED.
case_of() {
  local name=$1 file=$2 include=$3 expected=$4
  local tree=$work/$name
  mkdir -p "$tree/reader/core" "$tree/reader/text" "$tree/host" "$tree/tool" "$tree/$(dirname "$file")"
  printf '#include "reader/core/context.h"\n' >"$tree/reader/text/pump.h"
  printf '#include "tarnwks/token_stream.h"\n' >"$tree/host/decoder.h"
  printf '#include "host/decoder.h"\n' >"$tree/tool/main.cpp"
  if ! "$check" "$tree" >"$work/clean.out" 2>&1; then
    echo "FAIL $name: the clean tree is refused: $(cat "$work/clean.out")"
    failed=$((failed + 1))
    return
  fi
  printf '#include "%s"\n' "$include" >>"$tree/$file"
  if "$check" "$tree" >"$work/out" 2>&1; then
    echo "FAIL $name: passes"
    failed=$((failed + 1))
  elif ! grep "^$file:" "$work/out" | grep -qF "$expected"; then
    echo "FAIL $name: does not name the include: $(cat "$work/out")"
    failed=$((failed + 1))
  else
    echo "ok $name"
    passed=$((passed + 1))
  fi
}
case_of "the reader's core reaching up to its text" reader/core/context.h reader/text/pump.h \
  'reader/core/ may not include "reader/text/pump.h"'
case_of "the reader reaching the host" reader/text/pump.h host/decoder.h 'may not include "host/decoder.h"'
case_of "the host reaching the tool" host/decoder.h tool/main.h 'host/ may not include "tool/main.h"'
case_of "the converters reaching the layout" convert/writer.cpp layout/page_flow.h \
  'convert/ may not include "layout/page_flow.h"'
case_of "the layout reaching the tool" layout/page_flow.cpp tool/main.h 'layout/ may not include "tool/main.h"'
case_of "a reader source outside its five folders" reader/stray.cpp reader/core/context.h \
  'a reader source outside reader/core, document, formatting, text and entry'
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
