#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn convert's progress line on a terminal (a pty from script(1)): it never takes the
# terminal's last column (a full line wraps), however narrow the terminal, whether the width
# comes from the terminal or, when the terminal gives none, from COLUMNS; it shows done/total,
# the failures and, once the run has gone for a while, the rate and the time left. Standard
# error that is not a terminal gets only the summary; --quiet, not even that.
#   tests/cli/convert_progress.sh TARN SAMPLE.wps
source "$(dirname "$0")/convert_test_setup.sh"
if ! command -v script >/dev/null || ! command -v stty >/dev/null; then
  echo "skip: script(1) or stty is not installed"
  exit 0
fi

mkdir -p "$work/archive/shelf-0"
for i in $(seq 1 100); do cp "$sample" "$work/archive/shelf-0/note-$i.wps"; done
echo "not a document" >"$work/archive/shelf-0/broken.wps"
for shelf in $(seq 1 79); do cp -r "$work/archive/shelf-0" "$work/archive/shelf-$shelf"; done
documents=8080

# The pieces a log's carriage returns and line feeds cut it into, each as wide as it is drawn.
too_wide() {  # $1 log, $2 columns: prints the pieces that take the last column or more
  tr '\r' '\n' <"$1" | awk -v width="$2" 'length($0) >= width && !/^tarn convert: / && !/^tarn: /'
}

# $1 how the width is set (a shell command run before tarn in the pty), $2 the columns.
run_on_terminal() {
  rm -rf "$work/out"
  script -qec "$1; exec '$tarn' convert --to text --out '$work/out' -j 1 '$work/archive'" /dev/null >"$work/terminal.log"
}

run_on_terminal "stty cols 36" 36
status=$?
[ "$status" = 1 ] || fail "the broken documents give status 1, not $status"
[ -z "$(too_wide "$work/terminal.log" 36)" ] || fail "a progress line wider than 35 columns: $(too_wide "$work/terminal.log" 36 | head -1)"
grep -aq "/$documents done, " "$work/terminal.log" || fail "done/total on the progress line: $(tr '\r' '\n' <"$work/terminal.log" | head -3)"
grep -aq "tarn convert: $documents documents, 8000 converted, 80 failed, in " "$work/terminal.log" || fail "the summary"

# Wide enough for everything: once a second has gone, the rate and the time left.
run_on_terminal "stty cols 0; export COLUMNS=100" 100
[ -z "$(too_wide "$work/terminal.log" 100)" ] || fail "a progress line wider than 99 columns: $(too_wide "$work/terminal.log" 100 | head -1)"
tr '\r' '\n' <"$work/terminal.log" | grep -aq "^\[#*-*\] [0-9]*/$documents done, [0-9]* failed" ||
  fail "a bar on a wide terminal: $(tr '\r' '\n' <"$work/terminal.log" | grep -a done | head -2)"
# Judged by this run's own length: a loaded machine makes two runs of the same batch differ.
seconds=$(grep -ao 'failed, in [0-9.]* s' "$work/terminal.log" | grep -o '[0-9][0-9.]*')
if awk -v s="$seconds" 'BEGIN { exit !(s >= 1.5) }'; then
  tr '\r' '\n' <"$work/terminal.log" | grep -aqE "documents/s, (<1s|[0-9hms]+) left$" ||
    fail "the rate and the time left after a second: $(tr '\r' '\n' <"$work/terminal.log" | grep -a done | tail -3 | tr '\n' '|')"
else
  echo "note: the run took $seconds s, too short to see the rate"
fi
# Never a rate in the first draw: too few documents to tell it.
first=$(tr '\r' '\n' <"$work/terminal.log" | grep -a ' done, ' | head -1)
case "$first" in *documents/s*) fail "a rate at the start: $first" ;; esac

# Not a terminal: the summary alone. --quiet: nothing (but the failures).
rm -rf "$work/out"
"$tarn" convert --to text --out "$work/out" "$work/archive/shelf-1" 2>"$work/plain.log"
[ "$(wc -l <"$work/plain.log")" = 2 ] && grep -q '^tarn convert: 101 documents' "$work/plain.log" &&
  ! grep -q $'\r' "$work/plain.log" || fail "no progress line when standard error is a file: $(cat "$work/plain.log")"
rm -rf "$work/out"
script -qec "stty cols 80; exec '$tarn' convert --quiet --to text --out '$work/out' '$work/archive/shelf-2'" /dev/null >"$work/quiet.log"
[ "$(tr -d '\r' <"$work/quiet.log")" = "tarn: $work/archive/shelf-2/broken.wps: not a compound file" ] ||
  fail "--quiet on a terminal shows only the failure: $(cat -A "$work/quiet.log" | head -3)"

finish
