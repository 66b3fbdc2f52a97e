#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn's conventions: --help and --version succeed, bad usage exits 2, an unreadable file exits
# 1 with exactly one line naming the file.
set -uo pipefail
tarn="$1"
failures=0
passes=0
check() {  # name, expected exit code, expected stderr line count (or -), command...
  local name=$1 code=$2 lines=$3; shift 3
  local out err rc
  err=$(mktemp); out=$("$@" 2>"$err"); rc=$?
  local n; n=$(wc -l <"$err")
  if [ "$rc" != "$code" ] || { [ "$lines" != - ] && [ "$n" != "$lines" ]; }; then
    echo "FAIL $name: exit $rc (want $code), $n stderr lines (want $lines)"; cat "$err"; failures=$((failures+1))
  else
    passes=$((passes+1))
  fi
  rm -f "$err"
}
check help 0 0 "$tarn" --help
check version 0 0 "$tarn" --version
check no-command 2 - "$tarn"
check unknown-command 2 - "$tarn" frobnicate
check dump-two-files 2 2 "$tarn" dump a.wps b.wps
check dump-missing-file 1 1 "$tarn" dump /nonexistent/file.wps
check dump-directory 1 1 "$tarn" dump /
message=$("$tarn" dump /nonexistent/file.wps 2>&1)
case "$message" in
  *"/nonexistent/file.wps"*) passes=$((passes+1)) ;;
  *) echo "FAIL message names the file: $message"; failures=$((failures+1)) ;;
esac
"$tarn" --version | grep -qE '^tarn [0-9]+\.[0-9]+' || { echo "FAIL version line"; failures=$((failures+1)); }
echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
