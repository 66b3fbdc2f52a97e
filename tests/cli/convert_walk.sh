#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn convert over folders as people give them: each folder keeps its name below the output
# (as cp -r does), a file takes its base name, "." puts its documents straight there; a folder
# or entry that cannot be read is reported (a line on standard error, a report row with status
# "error") and everything else is converted, the run ending with status 1.
#   tests/cli/convert_walk.sh TARN SAMPLE.wps
# Root reads every folder whatever its permission bits, so as root the run goes as the user
# nobody (setpriv), on a tree nobody may read but for the folders made unreadable.
source "$(dirname "$0")/convert_test_setup.sh"
chmod 755 "$work"

# ---- Names ---------------------------------------------------------------------------------
mkdir -p "$work/names/first/docs/sub" "$work/names/second/docs" "$work/names/loose"
cp "$sample" "$work/names/first/docs/a.wps"
cp "$sample" "$work/names/first/docs/sub/b.wps"
cp "$sample" "$work/names/second/docs/a.wps"
cp "$sample" "$work/names/loose/single.wps"
mkdir -p "$work/names/shelf" && cp "$sample" "$work/names/shelf/c.wps"
(cd "$work/names" && "$tarn" convert --to text --out "$work/named" --report "$work/named.jsonl" \
  first/docs second/docs/ loose/single.wps 2>"$work/named.err")
status=$?
[ "$status" = 1 ] || fail "two folders of one name: status $status, not 1"
actual=$(cd "$work/named" && find . -type f | sort | tr '\n' ' ')
[ "$actual" = "./docs/a.txt ./docs/sub/b.txt ./single.txt " ] || fail "outputs named as cp -r names them: $actual"
cmp -s "$work/named/docs/a.txt" "$work/expected.txt" || fail "an output is the text"
grep -qx "tarn: second/docs/a.wps: its output folder $work/named/docs is already the output of first/docs" "$work/named.err" ||
  fail "the second folder of a name is refused, document by document: $(cat "$work/named.err")"
[ "$(wc -l <"$work/named.jsonl")" = 4 ] || fail "a report row for each document, the refused one too"
# "." names no folder: its documents go straight into the output directory.
(cd "$work/names/shelf" && "$tarn" convert --to html --out "$work/dot" . 2>/dev/null) || fail "the run over ."
[ -f "$work/dot/c.html" ] || fail "the documents of . straight in the output directory: $(cd "$work/dot" && find .)"

# ---- What cannot be read -------------------------------------------------------------------
as_user=()
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv >/dev/null; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  else
    echo "skip unreadable folders: root, and no setpriv to run as another user"
    finish
  fi
fi
tree="$work/archive"
mkdir -p "$tree/a-locked" "$tree/b-searchless" "$tree/c-open/deeper"
for i in 1 2 3; do cp "$sample" "$tree/c-open/note-$i.wps"; done
cp "$sample" "$tree/c-open/deeper/note-4.wps"
cp "$sample" "$tree/a-locked/hidden.wps"
cp "$sample" "$tree/b-searchless/unseen.wps"
cp "$sample" "$tree/first.wps"
cp "$sample" "$tree/z-last.wps"
cp "$sample" "$tree/unreadable.wps"
ln -s "$tree/nothing-here" "$tree/dangling.wps"
chmod -R a+rX "$tree"
chmod 000 "$tree/a-locked"        # cannot be listed
chmod 644 "$tree/b-searchless"    # listed, but nothing in it can be looked at
chmod 000 "$tree/unreadable.wps"  # a document that cannot be opened: failed, not an error row
mkdir -m 777 "$work/out"
"${as_user[@]}" "$tarn" convert --to text --out "$work/out" --report - -j 2 "$tree" >"$work/report.jsonl" 2>"$work/errors"
status=$?
[ "$status" = 1 ] || fail "an unreadable folder ends the run with status 1, not $status"
actual=$(cd "$work/out" && find . -type f | sort | tr '\n' ' ')
expected="./archive/c-open/deeper/note-4.txt ./archive/c-open/note-1.txt ./archive/c-open/note-2.txt ./archive/c-open/note-3.txt ./archive/first.txt ./archive/z-last.txt "
[ "$actual" = "$expected" ] || fail "everything readable converted, before and after the locked folder: $actual"
for line in "tarn: $tree/a-locked: cannot list the directory: Permission denied" \
            "tarn: $tree/b-searchless/unseen.wps: cannot read the entry: Permission denied" \
            "tarn: $tree/dangling.wps: a symbolic link to nothing"; do
  [ "$(grep -cxF "$line" "$work/errors")" = 1 ] || fail "one line: $line"
  path=${line#tarn: }
  path=${path%%: *}
  grep -q "^{\"path\":\"$path\",\"output\":null,\"status\":\"error\",\"error\":\"" "$work/report.jsonl" ||
    fail "a report row with status error for $path"
done
grep -q "^{\"path\":\"$tree/unreadable.wps\",.*\"status\":\"failed\"" "$work/report.jsonl" ||
  fail "a document that cannot be opened fails"
[ "$(wc -l <"$work/report.jsonl")" = 10 ] || fail "7 documents and 3 rows for what was not read: $(wc -l <"$work/report.jsonl")"
tail -n 1 "$work/errors" | grep -q '^tarn convert: 7 documents, 6 converted, 1 failed, 3 not read, in ' ||
  fail "the summary counts what was not read: $(tail -n 1 "$work/errors")"
# Named directly, a document that cannot be looked at is not "no such file".
"${as_user[@]}" "$tarn" convert --to text --out "$work/out" "$tree/b-searchless/unseen.wps" 2>"$work/errors"
grep -qxF "tarn: $tree/b-searchless/unseen.wps: cannot read it: Permission denied" "$work/errors" ||
  fail "a file that cannot be looked at: $(head -1 "$work/errors")"

finish
