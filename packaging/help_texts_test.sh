#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn's help texts keep the common layout that the manual page is made from, and the page
# that the build wrote is the tool's: for `tarn` and every command that `tarn --help` lists,
# --help (and -h, the same bytes) exits 0 with nothing on standard error, starts with its usage
# line and has an Options section with --help and a line of exit codes; the page has a
# subsection for every command and roff renders it without a warning.
#   help_texts_test.sh TARN MAN_PAGE
set -uo pipefail
tarn=$1
man_page=$2
passes=0
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ok() { passes=$((passes + 1)); }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

check_help() {  # label, usage prefix, words before --help...
  local label=$1 prefix=$2 failures_before=$failures
  shift 2
  "$tarn" "$@" --help >"$work/help" 2>"$work/err"
  local code=$?
  "$tarn" "$@" -h >"$work/short" 2>/dev/null
  [ "$code" = 0 ] && [ ! -s "$work/err" ] || { fail "$label: --help exits $code, stderr: $(head -c 200 "$work/err")"; return; }
  cmp -s "$work/help" "$work/short" || fail "$label: -h differs from --help"
  [[ "$(head -n 1 "$work/help")" == "$prefix"* ]] || fail "$label: the first line is not '$prefix...'"
  grep -qx 'Options:' "$work/help" || fail "$label: no 'Options:' line"
  grep -qE '^  --help([ ,]|$)' "$work/help" || fail "$label: no '  --help' item"
  grep -q '^Exit codes: ' "$work/help" || fail "$label: no 'Exit codes:' line"
  [ "$failures" = "$failures_before" ] && ok
}

check_help "tarn" "usage: tarn "
mapfile -t commands < <("$tarn" --help | sed -n '/^Commands:/,/^$/s/^  \([^[:space:]]\{1,\}\)[[:space:]].*/\1/p')
[ "${#commands[@]}" -gt 0 ] || fail "tarn --help lists no command"
for command in "${commands[@]}"; do
  check_help "tarn $command" "usage: tarn $command " "$command"
done

if "$tarn" --man >"$work/page" 2>"$work/err" && cmp -s "$work/page" "$man_page"; then
  ok
else
  fail "tarn --man fails or differs from $man_page: $(head -c 200 "$work/err")"
fi
for command in "${commands[@]}"; do
  if grep -qx "\.SS $command" "$man_page"; then ok; else fail "the manual page has no subsection for '$command'"; fi
done
if command -v groff >/dev/null; then
  groff -man -Tutf8 -ww -z "$man_page" 2>"$work/roff"
  if [ ! -s "$work/roff" ]; then ok; else fail "groff warns about the manual page: $(head -n 5 "$work/roff")"; fi
else
  echo "skip: groff is not installed, the manual page is not rendered"
fi

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
