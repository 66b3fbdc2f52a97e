#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The recipes of docs/converting.md that spread tarn convert over the processes of one machine,
# run as the page writes them: a list of documents cut into batches by GNU Parallel and by
# xargs, each batch a tarn convert -j 1 with its report on standard output, the reports gathered
# into one, the outputs those of one tarn convert over the whole list. Then the progress bar:
# drawn when standard error is a terminal, absent when it is not.
#   tests/cli/convert_pipeline.sh TARN SAMPLE.wps CONVERTING.md
set -uo pipefail
tarn=$(readlink -f "$1")
sample=$2
page=$3
source "$(dirname "$0")/recipes.bash"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_archive "$work/archive" "$sample"
SAMPLE_TEXT=$work/expected.txt
"$tarn" text "$sample" >"$SAMPLE_TEXT" || fail "tarn text of the sample"

# The recipes call tarn by its name; GNU Parallel keeps its files in a home of the test's own.
mkdir -p "$work/bin" "$work/home"
ln -s "$tarn" "$work/bin/tarn"
export PATH="$work/bin:$PATH" HOME="$work/home"
unset PARALLEL PARALLEL_SSH

convert_once "$tarn" "$work/archive" "$work"

# run_recipe NAME TEXT: the recipe TEXT run from the folder that holds the archive, writing its
# outputs and report into the test's folder.
run_recipe() {
  local name=$1 text
  text=$(replaced "$2" /data/text '"$RECIPE_OUT"' report.jsonl '"$RECIPE_REPORT"') ||
    { fail "$name: the recipe as the page writes it"; return; }
  echo "$name recipe: $text"
  (cd "$work" && RECIPE_OUT="$work/out-$name" RECIPE_REPORT="$work/$name.jsonl" timeout -k 5 120 bash -c "$text") \
    2>"$work/$name.errors"
  check_run "$name" $? "$work/$name.jsonl" "$work/$name.errors" "$work/out-$name"
  same_as_reference "$name" "$work/$name.jsonl" "$work/out-$name" "$work/one.jsonl" "$work/out-one"
}
if command -v parallel >/dev/null; then
  run_recipe parallel "$(recipe "$page" 'parallel' '--sshlogin')"
else
  echo "skip the GNU Parallel recipe: GNU Parallel is not installed (tools/install-deps installs it)"
fi
run_recipe xargs "$(recipe "$page" 'xargs')"
cd "$work" || exit 1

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
