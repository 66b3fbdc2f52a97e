#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What is there stays there, through the real binary: -o onto a device node, a FIFO or a link
# to one is written into, never replaced; onto the document itself, another input or any
# compound file it is refused; through a link to a file it writes the file, keeping its mode. The
# same for every command that takes -o; convert's report and outputs keep the same rules, a
# folder swapped for a link between two documents of a run is not followed, names equal but for
# case are one output, and standard input that is no compound file is not copied on. The nodes,
# FIFOs and links are the test's own, in its own folder (mknod needs root: as another user that
# part is skipped).
#   tests/cli/outputs_keep_what_is_there.sh TARN SAMPLE.wps
source "$(dirname "$0")/convert_test_setup.sh"
tarn=$(realpath "$tarn")
sample=$(realpath "$sample")
cd "$work" || exit 1
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
cp "$sample" doc.wps
cp "$sample" other.wps
echo "plain words" >words.txt
have_nodes=0
mknod full c 1 7 2>/dev/null && mknod null c 1 3 2>/dev/null && have_nodes=1
[ "$(id -u)" != 0 ] || [ "$have_nodes" = 1 ] || fail "mknod as root"
mode_of() { stat -c %a "$1"; }
kind_of() { stat -c %F "$1"; }

for command in text html md rtf docx odt; do
  "$tarn" "$command" doc.wps -o - >"expected.$command" 2>/dev/null || fail "$command to standard output"
  # 1. A device, a FIFO and a link to one are written into and stay what they are.
  if [ "$have_nodes" = 1 ]; then
    "$tarn" "$command" -o full doc.wps 2>err
    code=$?
    [ "$code" = 1 ] && grep -q "No space left on device" err || fail "$command -o full: exit $code, $(cat err)"
    [ "$(kind_of full)" = "character special file" ] || fail "$command -o full replaced the device"
    "$tarn" "$command" -o null doc.wps 2>err || fail "$command -o null: $(cat err)"
    [ "$(kind_of null)" = "character special file" ] || fail "$command -o null replaced the device"
  fi
  rm -f fifo fifo-link got
  mkfifo fifo && ln -s fifo fifo-link
  for target in fifo fifo-link; do
    # The reader gives up after a while, so that a tarn that never opens the FIFO fails the
    # check instead of leaving the test waiting.
    timeout 60 cat fifo >got &
    reader=$!
    timeout 20 "$tarn" "$command" -o "$target" doc.wps 2>err || fail "$command -o $target: $(cat err)"
    wait "$reader"
    cmp -s got "expected.$command" || fail "$command -o $target: the FIFO's reader gets the output"
    [ "$(kind_of fifo)" = fifo ] && [ -L fifo-link ] || fail "$command -o $target replaced it"
  done
  # 2. Never over the document itself, another input, or any compound file.
  for target in doc.wps other.wps; do
    "$tarn" "$command" doc.wps -o "$target" 2>err
    code=$?
    cmp -s "$target" "$sample" || fail "$command -o $target destroyed it"
    [ "$code" = 1 ] && grep -q "^tarn: $target: not written: it is " err || fail "$command -o $target: exit $code, $(cat err)"
  done
  # 3. Through a link to a file, into the file; a file keeps its mode.
  rm -f real out-link kept
  echo old >real && ln -s real out-link
  "$tarn" "$command" -o out-link doc.wps 2>err || fail "$command -o out-link: $(cat err)"
  [ -L out-link ] && cmp -s real "expected.$command" || fail "$command -o out-link: the link stays, the file gets the output"
  echo old >kept && chmod 600 kept
  "$tarn" "$command" -o kept doc.wps 2>err || fail "$command -o kept: $(cat err)"
  [ "$(mode_of kept)" = 600 ] && cmp -s kept "expected.$command" || fail "$command -o kept: mode $(mode_of kept)"
  ln -s nowhere dangling 2>/dev/null
  "$tarn" "$command" -o dangling doc.wps 2>err
  [ $? = 1 ] && [ ! -e nowhere ] || fail "$command -o a link to nothing: written through"
done
# tarn text takes several FILEs: none of them is written over, whatever it holds.
"$tarn" text doc.wps words.txt -o words.txt 2>err
[ $? = 1 ] && [ "$(cat words.txt)" = "plain words" ] && grep -q "is an input of this run" err ||
  fail "tarn text -o onto one of its FILEs: $(cat err)"

# 4. The report: into a FIFO as it is, never over an operand or a compound file.
mkdir in && cp "$sample" in/a.wps && cp "$sample" in/b.wps
for report in other.wps in/b.wps words.txt; do
  before=$(sha1sum "$report")
  "$tarn" convert --to text --out out4 --report "$report" in words.txt 2>err
  code=$?
  [ "$code" = 1 ] && [ "$(sha1sum "$report")" = "$before" ] && grep -q "cannot write the report: is " err ||
    fail "--report $report: exit $code, $(cat err)"
done
rm -f fifo && mkfifo fifo
timeout 60 cat fifo >got &
reader=$!
timeout 20 "$tarn" convert --to text --out out4 --report fifo in/a.wps 2>err || fail "--report fifo: $(cat err)"
wait "$reader"
[ "$(kind_of fifo)" = fifo ] && grep -q '"status":"ok"' got || fail "--report fifo: $(cat got)"
echo old >report.json && chmod 600 report.json
"$tarn" convert --to text --out out4 --report report.json in/a.wps 2>err || fail "--report report.json: $(cat err)"
[ "$(mode_of report.json)" = 600 ] && grep -q '"status":"ok"' report.json || fail "a report keeps its file's mode"

# 5. No operand is written over, whatever its contents.
mkdir d && cp "$sample" d/a.wps && echo "my notes" >d/a.txt
"$tarn" convert --to text --out d d/a.wps d/a.txt 2>err
[ "$(cat d/a.txt)" = "my notes" ] && grep -q "tarn: d/a.wps: its output d/a.txt is an input of this run" err ||
  fail "convert wrote over an operand: $(cat d/a.txt | head -c 80); $(cat err)"

# 6. A folder swapped for a link between two documents of a run is not followed: the list comes
# through a FIFO, and the swap is made once the first document's report line is there.
mkdir -p six/in/sub six/outside && cp "$sample" six/in/sub/first.wps && cp "$sample" six/in/sub/second.wps
cp "$sample" six/in/sub/third.wps
cd six || exit 1
mkfifo list
"$tarn" convert --to text --out out --report report.jsonl -j 2 --files-from list 2>err &
run=$!
exec 3>list
echo in/sub/first.wps >&3
for _ in $(seq 200); do grep -q first report.jsonl 2>/dev/null && break; sleep 0.05; done
[ -d out/in/sub ] || fail "the first document's folder is there"
mv out/in/sub out/in/sub.moved && ln -s ../../outside out/in/sub
printf 'in/sub/second.wps\nin/sub/third.wps\n' >&3
exec 3>&-
wait "$run"
[ -z "$(ls -A outside)" ] || fail "outputs landed outside --out: $(ls outside)"
[ "$(grep -c . report.jsonl)" = 3 ] || fail "a report line for each document: $(cat report.jsonl)"
cd "$work" || exit 1

# 10. Names equal but for case (Unicode's simple case folding) are one output.
mkdir ten && cp "$sample" ten/Letter.wps && cp "$sample" ten/letter.wps && cp "$sample" ten/ÄRGER.wps
cp "$sample" ten/ärger.wps && cp "$sample" ten/ΣΑΣ.wps && cp "$sample" ten/σας.wps
"$tarn" convert --to text --out out10 ten 2>err
code=$?
[ "$code" = 1 ] && [ "$(find out10 -type f | wc -l)" = 3 ] && [ "$(grep -c "is already the output of" err)" = 3 ] ||
  fail "names equal but for case: exit $code, $(find out10 -type f), $(cat err)"

# 9. Standard input that is no compound file is not copied on: endless input ends at once.
timeout 20 bash -c "yes | '$tarn' text -" >/dev/null 2>err
code=$?
[ "$code" = 1 ] && [ "$(cat err)" = "tarn: -: not a compound file" ] || fail "endless standard input: exit $code, $(cat err)"
[ -z "$(ls -A "$TMPDIR")" ] || fail "temporary files stay: $(ls -A "$TMPDIR")"
finish
