#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Which document gets which output name in tarn convert: absolute paths of a --files-from list
# keep their tree under --parents (as cp --parents and rsync -R), a collision names the document
# that took the name first, and a file the reader refuses by its first bytes (a picture beside
# the document, an empty file) gives the name up and fails for its own reason, while a compound
# file that fails later keeps it, whatever the order.
#   tests/cli/convert_output_names.sh TARN SAMPLE.wps
source "$(dirname "$0")/convert_test_setup.sh"
tarn=$(realpath "$tarn")
sample=$(realpath "$sample")
cd "$work" || exit 1

mkdir -p archive/2019 archive/2020 archive/up
cp "$sample" archive/2019/letter.wps
cp "$sample" archive/2020/letter.wps
cp "$sample" archive/up/memo.wps
abs=$work/archive

# One list of absolute paths, with and without --parents: the outputs (sorted) and the failure
# line. case | options | outputs below out | the error line (empty: none)
while IFS='|' read -r name options outputs error; do
  rm -rf out
  read -ra argv <<<"$options"
  printf '%s\n' "$abs/2019/letter.wps" "$abs/2020/letter.wps" "$abs/up" |
    "$tarn" convert --to text -o out "${argv[@]}" --files-from - >run.out 2>run.err
  outputs=${outputs//ABS/$abs}
  got=$( (cd out && find . -type f | sort | tr '\n' ' ') )
  [ "$got" = "$outputs" ] || fail "$name: outputs '$got', expected '$outputs'"
  line=$(grep '^tarn: ' run.err)
  [ "$line" = "${error//ABS/$abs}" ] || fail "$name: error line '$line', expected '${error//ABS/$abs}'"
  for f in $outputs; do cmp -s out/"$f" expected.txt || fail "$name: $f is not the sample's text"; done
done <<'CASES'
base names|--quiet|./letter.txt ./up/memo.txt |tarn: ABS/2020/letter.wps: its output out/letter.txt is already the output of ABS/2019/letter.wps
parents|--quiet --parents|.ABS/2019/letter.txt .ABS/2020/letter.txt .ABS/up/memo.txt |
CASES

# Names taken by a file the reader refuses at once, by its signature, and by a compound file
# that fails later. The outputs do not depend on the order the inputs come in, nor on -j.
printf 'GIF89a not a document' >baseball.gif
: >empty.wps
mkdir -p e && : >e/notes.wps && cp "$sample" e/Notes.wps
head -c 1536 "$sample" >cut.wps  # a compound file's signature, cut short
cp "$sample" baseball.wps
cp "$sample" cut.WPS
# case | the inputs | the outputs | error lines, sorted, joined by ';'
while IFS='|' read -r name inputs outputs errors; do
  for jobs in 1 4; do
    rm -rf out
    read -ra argv <<<"$inputs"
    "$tarn" convert --quiet --to html -o out -j "$jobs" "${argv[@]}" 2>run.err
    got=$( (cd out && find . -type f | sort | tr '\n' ' ') )
    [ "$got" = "$outputs" ] || fail "$name -j $jobs: outputs '$got', expected '$outputs'"
    lines=$(grep '^tarn: ' run.err | sort | paste -sd ';')
    [ "$lines" = "$errors" ] || fail "$name -j $jobs: error lines '$lines', expected '$errors'"
  done
done <<'CASES'
picture first|baseball.gif baseball.wps|./baseball.html |tarn: baseball.gif: not a compound file
picture second|baseball.wps baseball.gif|./baseball.html |tarn: baseball.gif: not a compound file
empty file first, in a folder|e|./e/Notes.html |tarn: e/notes.wps: empty file
damaged compound file keeps its name|cut.wps cut.WPS||tarn: cut.WPS: its output out/cut.html is already the output of cut.wps;tarn: cut.wps: compound file damaged: the mini FAT is broken
two documents|baseball.wps e/Notes.wps e/notes.wps baseball.wps|./Notes.html ./baseball.html |tarn: baseball.wps: its output out/baseball.html is already the output of baseball.wps;tarn: e/notes.wps: empty file
CASES

# The same for list entries: the picture gives up the name, the documents keep theirs.
rm -rf out
printf '%s\n' baseball.gif baseball.wps | "$tarn" convert --quiet --to html -o out --files-from - 2>run.err
[ -f out/baseball.html ] && [ "$(cat run.err)" = "tarn: baseball.gif: not a compound file" ] ||
  fail "a list's picture keeps the name: $(cat run.err)"

finish
