# SPDX-License-Identifier: MIT
# Sourced by the tests of the batch recipes in docs/converting.md: the archive they convert, each
# recipe taken from the page as it is written, and the checks of one run's report and outputs.

failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# make_archive DIR SAMPLE: three shelves of 80 copies of SAMPLE in folders whose names hold a
# space, one copy with an upper-case extension and one broken document.
documents=242
make_archive() {
  local shelf i
  for shelf in 1 2 3; do
    mkdir -p "$1/shelf $shelf"
    for i in $(seq 1 80); do cp "$2" "$1/shelf $shelf/note-$i.wps"; done
  done
  cp "$2" "$1/UPPER.WPS"
  echo "not a document" >"$1/shelf 2/broken.wps"
}

# recipe PAGE WORD [NOT]: the indented code block of PAGE's Recipes section that holds WORD (and
# not NOT), as one piece of shell text.
recipe() {
  awk -v word="$2" -v without="${3-}" '
    function take() {
      if (block != "" && index(block, word) && (without == "" || !index(block, without))) { printf "%s", block; found = 1; exit }
      block = ""
    }
    /^## / { if (in_recipes) take(); in_recipes = /^## Recipes/; next }
    !in_recipes { next }
    /^    / { block = block substr($0, 5) "\n"; next }
    { take() }
    END { if (!found && in_recipes) take() }' "$1"
}

# replaced TEXT FROM TO [FROM TO]...: TEXT with every FROM, which must be there, replaced by TO.
# A recipe that no longer holds what the test replaces is a failure the test names, not a run
# that writes to /data.
replaced() {
  local text=$1
  shift
  while [ $# -ge 2 ]; do
    [[ $text == *"$1"* ]] || { echo "the recipe no longer holds '$1':" >&2; echo "$text" >&2; return 1; }
    text=${text//"$1"/"$2"}
    shift 2
  done
  printf '%s' "$text"
}

# check_run NAME STATUS REPORT ERRORS OUT: one run over make_archive's archive (found as
# './...' paths) with the broken document failing, the others converted; SAMPLE_TEXT is the
# sample's text as tarn text gives it.
check_run() {
  local name=$1 status=$2 report=$3 errors=$4 out=$5
  [ "$status" != 124 ] || fail "$name: the run timed out"
  [ "$status" != 0 ] || fail "$name: the broken document gives a nonzero status"
  [ "$(wc -l <"$report")" = "$documents" ] || fail "$name: one report line per document: $(wc -l <"$report") of $documents"
  local repeated
  repeated=$(sed 's/^{"path":"\([^"]*\)".*/\1/' "$report" | sort | uniq -d)
  [ -z "$repeated" ] || fail "$name: documents reported more than once: $repeated"
  [ "$(grep -c '"status":"ok"' "$report")" = $((documents - 1)) ] || fail "$name: every good document converted"
  grep -q '^{"path":"./shelf 2/broken.wps",.*"status":"failed","error":"not a compound file","error_code":"not-compound"' "$report" ||
    fail "$name: the broken document's report line"
  grep -q '^tarn: ./shelf 2/broken.wps: not a compound file$' "$errors" || fail "$name: the broken document's error line"
  # Standard error holds tarn's lines and nothing of the runner's (GNU Parallel's citation
  # notice, a warning about a machine).
  local foreign
  foreign=$(grep -v -e '^tarn: ' -e '^tarn convert: ' "$errors")
  [ -z "$foreign" ] || fail "$name: standard error holds more than tarn's lines: $(head -3 <<<"$foreign")"
  [ "$(find "$out" -type f | wc -l)" = $((documents - 1)) ] || fail "$name: one output per good document and no other file"
  cmp -s "$out/UPPER.txt" "$SAMPLE_TEXT" || fail "$name: an output is tarn text's text"
  cmp -s "$out/shelf 3/note-80.txt" "$SAMPLE_TEXT" || fail "$name: outputs keep the archive's folders"
}

# convert_once TARN ARCHIVE WORK: what the recipes are held to, one tarn convert over the
# archive's list of documents, into WORK/out-one with its report WORK/one.jsonl.
convert_once() {
  (cd "$2" && find . -iname '*.wps' | "$1" convert --to text --out "$3/out-one" --files-from - --report - >"$3/one.jsonl") \
    2>"$3/one.errors"
  check_run "one tarn convert" $? "$3/one.jsonl" "$3/one.errors" "$3/out-one"
}

# same_as_reference NAME REPORT OUT REFERENCE_REPORT REFERENCE_OUT: the outputs are the
# reference run's, byte for byte, and so is the report but for the order of its lines, the
# seconds and the output folder.
same_as_reference() {
  diff -r "$3" "$5" >/dev/null || fail "$1: the outputs differ from one tarn convert's"
  local normal='s/"seconds":[^,]*/"seconds":_/'
  cmp -s <(sed -e "$normal" -e "s#\"output\":\"$3/#\"output\":\"OUT/#" "$2" | sort) \
         <(sed -e "$normal" -e "s#\"output\":\"$5/#\"output\":\"OUT/#" "$4" | sort) ||
    fail "$1: the report differs from one tarn convert's"
}
