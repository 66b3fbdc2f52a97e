#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn convert --files-from - converts each path as it is read, not once the list is whole: a
# slow producer (find on a large archive, a script) sees the first outputs while it is still
# writing. The producer here waits for the first document's output before it writes the rest,
# so a tarn that read the whole list first would never give it; every document is still
# reported exactly once.
#   tests/cli/convert_streaming.sh TARN SAMPLE.wps
source "$(dirname "$0")/convert_test_setup.sh"
mkdir -p "$work/archive/later"
for i in $(seq 1 40); do cp "$sample" "$work/archive/later/note-$i.wps"; done
cp "$sample" "$work/archive/first.wps"

cd "$work" || exit 1
# Waits (10 s at most) for a file, then tells whether it came.
wait_for() {
  local tries=0
  while [ ! -e "$1" ] && [ "$tries" -lt 200 ]; do sleep 0.05; tries=$((tries + 1)); done
  [ -e "$1" ]
}
producer() {
  echo archive/first.wps
  if wait_for out/archive/first.txt; then echo seen >producer.log; else echo "not seen" >producer.log; fi
  # The rest slowly, and a folder among them, walked as it comes.
  for i in $(seq 1 20); do echo "archive/later/note-$i.wps"; sleep 0.01; done
  echo archive/later
  echo archive/missing.wps
}
producer | "$tarn" convert --to text --out out --files-from - --report report.jsonl -j 2 2>errors
status=$?
[ "$(cat producer.log)" = seen ] || fail "the first output is there before the list ends"
[ "$status" = 1 ] || fail "the missing document gives status 1, not $status"
# note-1..20 twice (as listed, and below the listed folder): the second of each is refused.
[ "$(wc -l <report.jsonl)" = 62 ] || fail "one report row per listed document: $(wc -l <report.jsonl) of 62"
[ "$(sort report.jsonl | uniq -d | wc -l)" = 0 ] || fail "no row twice"
[ "$(grep -c '"status":"ok"' report.jsonl)" = 41 ] || fail "every document converted once: $(grep -c '"status":"ok"' report.jsonl)"
[ "$(find out -type f | wc -l)" = 41 ] || fail "one output per document"
grep -q '^tarn: archive/later/note-7.wps: its output out/archive/later/note-7.txt is already the output of archive/later/note-7.wps$' errors ||
  fail "a document listed twice is converted once: $(head -3 errors)"
grep -q '^tarn: archive/missing.wps: no such file$' errors || fail "the missing document's line"

finish
