#!/usr/bin/env bash
# tarn convert interrupted midway: SIGINT and SIGTERM at random moments leave no temporary file
# (and every output there is whole); after SIGKILL, which no process can catch, the next run
# over the same output directory removes what the killed one left.
#   tests/cli/convert_interrupted.sh TARN SAMPLE.wps
set -uo pipefail
set -m  # background jobs of their own group, so that SIGINT is not ignored in them
tarn=$1
sample=$2
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tarn" text "$sample" >"$work/expected.txt" || fail "tarn text of the sample"
mkdir -p "$work/archive"
for shelf in $(seq 1 8); do
  mkdir -p "$work/archive/shelf-$shelf"
  for i in $(seq 1 400); do cp "$sample" "$work/archive/shelf-$shelf/note-$i.wps"; done
done

partials() { find "$work/out" -name '*.tarn-partial' 2>/dev/null | wc -l; }
# Every output there is the whole text.
whole() {
  local file
  while IFS= read -r -d '' file; do cmp -s "$file" "$work/expected.txt" || return 1; done < <(find "$work/out" -name '*.txt' -print0 2>/dev/null)
}

# Started, given time to get going, then stopped by the signal; $1 the signal, $2 the delay.
interrupt() {
  rm -rf "$work/out"
  "$tarn" convert --to text --out "$work/out" -j 4 "$work/archive" 2>/dev/null &
  local pid=$!
  sleep "$2"
  kill -s "$1" "$pid" 2>/dev/null
  wait "$pid"
}

for signal in INT TERM; do
  left=0
  for try in $(seq 1 10); do
    interrupt "$signal" "0.0$((try % 5 + 1))" 2>/dev/null
    status=$?
    if [ "$status" -lt 128 ]; then echo "note: the run ended (status $status) before SIG$signal came"; fi
    [ "$(partials)" = 0 ] || left=$((left + 1))
    whole || fail "an output that is not whole after SIG$signal"
  done
  [ "$left" = 0 ] || fail "SIG$signal left temporary files in $left of 10 tries"
done

# SIGKILL: the run cannot clean up; the next one does (and converts everything).
killed_left=0
for try in 1 2 3; do
  interrupt KILL "0.0$((try + 1))" 2>/dev/null
  killed_left=$((killed_left + $(partials)))
  "$tarn" convert --to text --out "$work/out" -j 4 "$work/archive" 2>/dev/null || fail "the rerun after SIGKILL"
  [ "$(partials)" = 0 ] || fail "the rerun after SIGKILL left $(partials) temporary files"
done
echo "SIGKILL left $killed_left temporary files over 3 tries (removed by the reruns)"

# A killed run's leftover (its process gone; named as tarn named them before the machine was
# in the name, which it still takes for this machine's) goes; a live writer's stays.
# (A directory named stands for the documents below it: shelf-1/note-1.wps goes to out/note-1.txt.)
stale="$work/out/.note-1.txt.99999999-3.tarn-partial"
live="$work/out/.note-2.txt.$$-0.tarn-partial"
echo partial >"$stale"
echo partial >"$live"
"$tarn" convert --to text --out "$work/out" "$work/archive/shelf-1" 2>/dev/null || fail "the run over leftovers"
[ ! -e "$stale" ] || fail "a dead process's temporary file is removed"
[ -e "$live" ] || fail "a running process's temporary file is kept"

[ "$failures" = 0 ] && echo "all passed"
[ "$failures" = 0 ]
