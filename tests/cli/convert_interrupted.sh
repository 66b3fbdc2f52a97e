#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn convert interrupted midway: SIGINT and SIGTERM at random moments leave no temporary file
# (and every output there is whole); after SIGKILL, which no process can catch, the next run
# over the same output directory removes what the killed one left. A batch of thousands stopped
# by SIGINT (or SIGTERM) ends soon with status 130 (143), its report holding exactly the outputs
# there, its summary saying it was interrupted; a second run with --skip-existing converts only
# what is missing.
#   tests/cli/convert_interrupted.sh TARN SAMPLE.wps
source "$(dirname "$0")/convert_test_setup.sh"
set -m  # background jobs of their own group, so that SIGINT is not ignored in them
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
# (A directory named keeps its name: shelf-1/note-1.wps goes to out/shelf-1/note-1.txt.)
mkdir -p "$work/out/shelf-1"
stale="$work/out/shelf-1/.note-1.txt.99999999-3.tarn-partial"
live="$work/out/shelf-1/.note-2.txt.$$-0.tarn-partial"
echo partial >"$stale"
echo partial >"$live"
"$tarn" convert --to text --out "$work/out" "$work/archive/shelf-1" 2>/dev/null || fail "the run over leftovers"
[ ! -e "$stale" ] || fail "a dead process's temporary file is removed"
[ -e "$live" ] || fail "a running process's temporary file is kept"

# ---- A batch stopped, then finished --------------------------------------------------------
rows() { [ -f "$1" ] && wc -l <"$1" || echo 0; }
# The outputs the report's ok rows name, one per line, sorted.
ok_outputs() { grep '"status":"ok"' "$1" | sed 's/^{"path":"[^"]*","output":"\([^"]*\)".*/\1/' | sort; }
now_ms() { date +%s%3N; }
# Started, stopped by the signal $1 once it has reported 200 documents; sets status, stopped_in.
stop_batch() {
  rm -rf "$work/big-out" "$work/big.jsonl"
  "$tarn" convert --to text --out "$work/big-out" --report "$work/big.jsonl" -j 2 "$work/big" 2>"$work/big.err" &
  local pid=$! tries=0
  while [ "$(rows "$work/big.jsonl")" -lt 200 ] && [ "$tries" -lt 1000 ]; do sleep 0.01; tries=$((tries + 1)); done
  local sent
  sent=$(now_ms)
  kill -s "$1" "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  stopped_in=$(($(now_ms) - sent))
}
mkdir -p "$work/big/shelf-0"
for i in $(seq 1 100); do cp "$sample" "$work/big/shelf-0/note-$i.wps"; done
for shelf in $(seq 1 39); do cp -r "$work/big/shelf-0" "$work/big/shelf-$shelf"; done
documents=4000
for signal in INT TERM; do
  expected_status=$([ "$signal" = INT ] && echo 130 || echo 143)
  for try in 1 2 3; do
    stop_batch "$signal"
    [ "$status" = 0 ] || break
    echo "note: the batch was done before SIG$signal came; again"
  done
  [ "$status" = "$expected_status" ] || fail "SIG$signal ends the batch with status $expected_status, not $status"
  [ "$stopped_in" -lt 5000 ] || fail "SIG$signal stops the batch promptly, not in $stopped_in ms"
  done_rows=$(rows "$work/big.jsonl")
  echo "SIG$signal: stopped after $done_rows of $documents documents, $stopped_in ms after the signal"
  [ "$done_rows" -lt "$documents" ] || fail "SIG$signal came before the end ($done_rows rows)"
  [ "$(find "$work/big-out" -name '*.tarn-partial' | wc -l)" = 0 ] || fail "SIG$signal left temporary files"
  (cd "$work" && find big-out -type f | sed "s|^|$work/|" | sort) >"$work/there"
  ok_outputs "$work/big.jsonl" >"$work/reported"
  cmp -s "$work/there" "$work/reported" || fail "after SIG$signal, the report's outputs are those there ($(wc -l <"$work/there") there, $(wc -l <"$work/reported") reported)"
  [ "$(wc -l <"$work/reported")" = "$done_rows" ] || fail "after SIG$signal, every row is a converted document"
  [ "$(sort "$work/big.jsonl" | cut -d, -f1 | uniq -d | wc -l)" = 0 ] || fail "no document twice in the report"
  out_dir=$work/big-out
  while IFS= read -r -d '' file; do cmp -s "$file" "$work/expected.txt" || { fail "an output that is not whole: $file"; break; }; done < <(find "$out_dir" -type f -print0)
  tail -n 1 "$work/big.err" | grep -q "^tarn convert: interrupted (SIG$signal): $done_rows documents, $done_rows converted, 0 failed, in " ||
    fail "the summary says the run was interrupted: $(tail -n 1 "$work/big.err")"
done
# The rest, and only the rest.
"$tarn" convert --to text --out "$work/big-out" --report "$work/rest.jsonl" --skip-existing -j 2 "$work/big" 2>"$work/rest.err"
status=$?
[ "$status" = 0 ] || fail "the run with --skip-existing: status $status"
[ "$(grep -c '"status":"skipped"' "$work/rest.jsonl")" = "$done_rows" ] || fail "what the stopped run made is skipped"
[ "$(grep -c '"status":"ok"' "$work/rest.jsonl")" = $((documents - done_rows)) ] || fail "the rest is converted"
ok_outputs "$work/rest.jsonl" | comm -12 - "$work/reported" | grep -q . && fail "a document converted twice"
[ "$(find "$work/big-out" -type f | wc -l)" = "$documents" ] || fail "every document's output there in the end"
tail -n 1 "$work/rest.err" | grep -q "^tarn convert: $documents documents, $((documents - done_rows)) converted, 0 failed, $done_rows skipped, in " ||
  fail "the summary of the rest: $(tail -n 1 "$work/rest.err")"

finish
