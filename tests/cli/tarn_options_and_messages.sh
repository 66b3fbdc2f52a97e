#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The conventions people bring from coreutils, pandoc, getopt_long, xargs and tar, through the
# real binary: no FILE reads standard input, pandoc's -t and -o in tarn convert, format names in
# any case, unambiguous prefixes of long options (an ambiguous one names its candidates),
# tarn help [COMMAND], -j 0, a one-line pointer to the help after a usage problem, --null lists
# (find -print0), the report's system reason, and several FILEs of tarn text concatenated as cat.
#   tests/cli/tarn_options_and_messages.sh TARN SAMPLE.wps
source "$(dirname "$0")/convert_test_setup.sh"
tarn=$(realpath "$tarn")
sample=$(realpath "$sample")
cd "$work" || exit 1
cp "$sample" sample.wps

# No FILE: standard input, as with '-', for every command that takes one FILE.
for command in text dump "dump --raw" html rtf md "docx -o -" "odt -o -"; do
  read -ra words <<<"$command"
  "$tarn" "${words[@]}" - <sample.wps >dash.out 2>dash.err
  dash_code=$?
  "$tarn" "${words[@]}" <sample.wps >none.out 2>none.err
  none_code=$?
  [ "$dash_code" = 0 ] && [ "$none_code" = 0 ] && cmp -s dash.out none.out && cmp -s dash.err none.err ||
    fail "tarn $command with no FILE: exit $none_code (with -: $dash_code), $(head -c 200 none.err)"
  # Its usage line, and so the manual page's, shows FILE as one that may be left out.
  "$tarn" "${words[0]}" --help | head -n 1 | grep -qF ' [FILE]' ||
    fail "tarn ${words[0]} --help: FILE not shown as optional: $("$tarn" "${words[0]}" --help | head -n 1)"
  "$tarn" --man | grep -F "fBtarn ${words[0]}\\fR" | grep -qF ' [FILE]' ||
    fail "the manual page: FILE of tarn ${words[0]} not shown as optional"
done
# The commands that need their FILE show it so.
for command in object cfb; do
  "$tarn" "$command" --help | head -n 1 | grep -qF '[FILE]' && fail "tarn $command --help: FILE shown as optional"
done

# Usage problems: exit 2, the problem and one line pointing at the help, nothing else.
# expected exit code | the problem (stderr's first line) | the words
while IFS='|' read -r code problem words; do
  read -ra argv <<<"$words"
  "$tarn" "${argv[@]}" >usage.out 2>usage.err
  got=$?
  command=tarn
  case "$problem" in "tarn "[a-z]*:*) command="tarn $(cut -d' ' -f2 <<<"$problem" | tr -d :)" ;; esac
  want=$(printf '%s\nTry '"'"'%s --help'"'"' for more information.' "$problem" "$command")
  [ "$got" = "$code" ] && [ "$(cat usage.err)" = "$want" ] && [ ! -s usage.out ] ||
    fail "tarn $words: exit $got (want $code): $(cat usage.err)"
done <<'CASES'
2|tarn: no COMMAND given|
2|tarn: unknown command 'frobnicate'|frobnicate
2|tarn: unknown option '--frob'|--frob
2|tarn: no command 'frobnicate' to help with|help frobnicate
2|tarn text: unknown option '--frobnicate'|text --frobnicate sample.wps
2|tarn text: option '--h' is ambiguous: --header or --help|text --h sample.wps
2|tarn convert: option '--f' is ambiguous: --files-from or --footer|convert --to text --f x --out o sample.wps
2|tarn convert: option '--o' is ambiguous: --out or --objects|convert --to text --o o sample.wps
2|tarn convert: --to wants text, html, docx, odt, rtf, md, pdf or png (or txt, plain, htm, markdown)|convert -t epub -o o sample.wps
2|tarn convert: --null goes with --files-from|convert -t text -o o -0 sample.wps
2|tarn convert: -j wants a number of workers from 1 to 1024 (0: one per processor)|convert -t text -o o -j 2000 sample.wps
CASES
[ ! -e o ] || fail "bad usage made the output folder"

# Prefixes of long options, short forms and names in any case: the same output as in full.
# the words (OUT is the output folder) | the file it writes
while IFS='|' read -r words written; do
  rm -rf OUT
  read -ra argv <<<"$words"
  "$tarn" "${argv[@]}" 2>prefix.err && [ -f "$written" ] || fail "tarn $words: $(head -c 200 prefix.err)"
done <<'CASES'
convert --to text --out OUT sample.wps|OUT/sample.txt
convert -t text -o OUT sample.wps|OUT/sample.txt
convert -tTEXT -oOUT sample.wps|OUT/sample.txt
convert --to=Html --ou=OUT sample.wps|OUT/sample.html
convert --t DOCX --ou OUT --qu sample.wps|OUT/sample.docx
convert --to Markdown -o OUT -j 0 sample.wps|OUT/sample.md
convert --to RTF -o OUT --jobs=0 --par sample.wps|OUT/sample.rtf
text --out OUT.txt sample.wps|OUT.txt
text --outp=OUT.txt --head sample.wps|OUT.txt
CASES
"$tarn" text --outp=prefixed.txt sample.wps && cmp -s prefixed.txt expected.txt || fail "--outp is --output"
"$tarn" --vers | head -n 1 | grep -q '^tarn [0-9]' || fail "tarn --vers is tarn --version"

# tarn help and tarn help COMMAND: the same as --help, on standard output, exit 0.
for command in "" text convert cfb; do
  "$tarn" help $command >help.out 2>help.err
  code=$?
  "$tarn" $command --help >dashdash.out
  [ "$code" = 0 ] && [ ! -s help.err ] && cmp -s help.out dashdash.out || fail "tarn help $command: exit $code"
done

# --null: a list from find -print0, names with a newline in them included.
mkdir -p "lines/a
b" lines/c
cp sample.wps "lines/a
b/one.wps"
cp sample.wps lines/c/two.wps
rm -rf OUT
find lines -name '*.wps' -print0 | "$tarn" convert --to text --out OUT --null --files-from - 2>null.err
code=$?
[ "$code" = 0 ] && cmp -s "OUT/lines/a
b/one.txt" expected.txt && cmp -s OUT/lines/c/two.txt expected.txt ||
  fail "find -print0 | tarn convert -0 --files-from -: exit $code, $(cat null.err)"
rm -rf OUT
printf 'lines/c/two.wps\0' >list0
"$tarn" convert -t text -o OUT -0 --files-from list0 2>null.err && cmp -s OUT/lines/c/two.txt expected.txt ||
  fail "tarn convert -0 --files-from FILE: $(cat null.err)"

# A report into a folder that is not there: the system's reason, exit 1, nothing converted.
rm -rf OUT
"$tarn" convert -t text -o OUT --report missing/report.jsonl sample.wps 2>report.err
code=$?
[ "$code" = 1 ] && [ "$(cat report.err)" = "tarn: missing/report.jsonl: cannot write the report: No such file or directory" ] &&
  [ ! -e OUT/sample.txt ] || fail "--report into a missing folder: exit $code, $(cat report.err)"

# Several FILEs of tarn text: concatenated as cat concatenates them, nothing put between.
"$tarn" text sample.wps - sample.wps <sample.wps >three.txt && cat expected.txt expected.txt expected.txt | cmp -s - three.txt ||
  fail "tarn text FILE - FILE is the texts one after another"
"$tarn" text --help | grep -q 'concatenated as cat does' || fail "tarn text --help says it concatenates"

finish
