#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn convert stops at the first output that cannot be written for a reason every document
# would meet: a full disk (a small tmpfs the test mounts in its own folder), a read-only one (the
# same tmpfs remounted), the output directory removed while the run goes on. It says why and how
# many documents were not tried, once, and exits 1; a run with room converts them all. Skipped
# (77) where the test may not mount a tmpfs.
#   tests/cli/convert_stops_on_full_disk.sh TARN SAMPLE.wps
source "$(dirname "$0")/convert_test_setup.sh"
tarn=$(realpath "$tarn")
sample=$(realpath "$sample")
cd "$work" || exit 1
mkdir disk
mount -t tmpfs -o size=200k tmpfs disk 2>/dev/null || { echo "SKIP: cannot mount a tmpfs here"; exit 77; }
trap 'umount "$work/disk" 2>/dev/null; chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

mkdir archive
for i in $(seq -w 1 400); do cp "$sample" "archive/d$i.wps"; done

# case | how the disk is made ready | -j | reason in the stop line
while IFS='|' read -r name prepare jobs reason; do
  umount disk 2>/dev/null
  mount -t tmpfs -o size=200k tmpfs disk || { fail "$name: cannot mount"; continue; }
  eval "$prepare"
  "$tarn" convert --quiet --to html -o disk/out -j "$jobs" archive >run.out 2>run.err
  code=$?
  [ "$code" = 1 ] || fail "$name -j $jobs: exit $code, expected 1"
  stops=$(grep -c '^tarn convert: stopped' run.err)
  [ "$stops" = 1 ] || fail "$name -j $jobs: $stops stop lines: $(head -c 300 run.err)"
  stop=$(grep '^tarn convert: stopped' run.err)
  [[ "$stop" == *"$reason"* ]] || fail "$name -j $jobs: the stop line does not say '$reason': $stop"
  # Every document is reported or counted as not tried, and only the documents in flight fail.
  failed=$(grep -c '^tarn: archive/' run.err)
  written=$(find disk/out -name '*.html' 2>/dev/null | wc -l)
  not_tried=$(sed -n 's/.*; \([0-9]*\) documents\{0,1\} not tried$/\1/p' <<<"$stop")
  [ -n "$not_tried" ] && [ $((failed + written + not_tried)) = 400 ] ||
    fail "$name -j $jobs: $failed failed, $written written, '$not_tried' not tried: not the 400 documents"
  [ "$failed" -le "$jobs" ] || fail "$name -j $jobs: $failed documents failed, more than one per worker"
  leftovers=$(find disk -name '*.tmp*' -o -name '.tarn*' 2>/dev/null | wc -l)
  [ "$leftovers" = 0 ] || fail "$name -j $jobs: $leftovers temporary files left"
done <<'CASES'
full disk, one worker|:|1|No space left on device
full disk, four workers|:|4|No space left on device
read-only disk|mkdir disk/out; mount -o remount,ro disk|2|Read-only file system
CASES
umount disk

# The output directory removed under a run: the documents after it are not tried.
mkdir gone
"$tarn" convert --quiet --to text -o gone/out -j 1 --files-from <(
  echo archive/d001.wps
  sleep 0.5; rm -rf gone/out
  for i in $(seq -w 2 400); do echo "archive/d$i.wps"; done) >run.out 2>run.err
code=$?
stop=$(grep '^tarn convert: stopped' run.err)
[ "$code" = 1 ] && [[ "$stop" == *"; 398 documents not tried" ]] ||
  fail "the output directory removed: exit $code, '$stop' (expected 398 not tried): $(head -c 300 run.err)"

# With room, nothing stops.
mount -t tmpfs -o size=20m tmpfs disk || fail "cannot mount the big disk"
"$tarn" convert --quiet --to html -o disk/out archive 2>run.err || fail "with room: exit $?: $(head -c 300 run.err)"
[ "$(find disk/out -name '*.html' | wc -l)" = 400 ] || fail "with room: not 400 pages"
umount disk

finish
