#!/usr/bin/env bash
# tarn convert as the README shows it spread over many processes: a list of documents cut into
# batches by GNU parallel (or by xargs where parallel is not installed), each batch a tarn
# convert with its report on standard output, the reports gathered into one. Then the progress
# bar: drawn when standard error is a terminal, absent when it is not.
#   tests/cli/convert_pipeline.sh TARN SAMPLE.wps
set -uo pipefail
tarn=$1
sample=$2
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/archive"
for shelf in 1 2 3; do
  mkdir -p "$work/archive/shelf $shelf"
  for i in $(seq 1 80); do cp "$sample" "$work/archive/shelf $shelf/note-$i.wps"; done
done
cp "$sample" "$work/archive/UPPER.WPS"
echo "not a document" >"$work/archive/shelf 2/broken.wps"
documents=242
"$tarn" text "$sample" >"$work/expected.txt" || fail "tarn text of the sample"

cd "$work/archive" || exit 1
if command -v parallel >/dev/null; then
  runner="GNU parallel"
  find . -iname '*.wps' | parallel --pipe -N100 "$tarn" convert --to text --out "$work/out" --files-from - --report - \
    >"$work/report.jsonl" 2>"$work/errors"
else
  runner="xargs"
  find . -iname '*.wps' -print0 | xargs -0 -n 100 -P 4 "$tarn" convert --to text --out "$work/out" --report - \
    >"$work/report.jsonl" 2>"$work/errors"
fi
status=$?
cd "$work" || exit 1
echo "batches run by $runner"

[ "$status" != 0 ] || fail "the broken document gives a nonzero status"
[ "$(wc -l <report.jsonl)" = "$documents" ] || fail "one report line per document: $(wc -l <report.jsonl) of $documents"
[ "$(grep -c '"status":"ok"' report.jsonl)" = $((documents - 1)) ] || fail "every good document converted"
grep -q '^{"path":"./shelf 2/broken.wps",.*"status":"failed","error":"not a compound file","error_code":"not-compound"' report.jsonl ||
  fail "the broken document's report line"
grep -q '^tarn: ./shelf 2/broken.wps: not a compound file$' errors || fail "the broken document's error line"
[ "$(find out -type f | wc -l)" = $((documents - 1)) ] || fail "one output per good document and no other file"
cmp -s out/UPPER.txt expected.txt || fail "an output is tarn text's text"
cmp -s "out/shelf 3/note-80.txt" expected.txt || fail "outputs keep the archive's folders"

# The progress bar needs a terminal: script(1) gives the command one.
if command -v script >/dev/null; then
  script -qec "'$tarn' convert --to html --out '$work/pages' -j 2 '$work/archive/shelf 1'" /dev/null >terminal.log
  grep -q 'done, 0 failed' terminal.log || fail "a progress bar on a terminal"
  grep -q 'tarn convert: 80 documents, 80 converted, 0 failed' terminal.log || fail "the summary on a terminal"
else
  echo "skip progress bar: script(1) is not installed"
fi
"$tarn" convert --to html --out "$work/pages2" "$work/archive/shelf 1" 2>not-a-terminal.log
[ "$(cat not-a-terminal.log | wc -l)" = 1 ] && ! grep -q 'done,' not-a-terminal.log ||
  fail "no progress bar when standard error is a file: $(cat not-a-terminal.log)"

[ "$failures" = 0 ] && echo "all passed"
[ "$failures" = 0 ]
