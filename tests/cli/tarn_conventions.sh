#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn as coreutils and pandoc have taught people to expect, through the real binary:
# '-' for standard input, several FILEs for text, -o OUTPUT, '--' ending the options, short
# options with their value attached, the --to aliases, write errors as errors (>/dev/full), the
# --version lines, an aligned --help, and a manual page that groff renders without a warning.
#   tests/cli/tarn_conventions.sh TARN SAMPLE.wps
set -uo pipefail
tarn=$(realpath "$1")
sample=$(realpath "$2")
failures=0
passes=0
pass() { passes=$((passes + 1)); }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
expect() {  # name, command...: the command must succeed
  local name=$1; shift
  if "$@"; then pass; else fail "$name"; fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The temporary copies of standard input go to TMPDIR; none may stay there.
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
cd "$work" || exit 1
cp "$sample" sample.wps
cp "$sample" ./-dashed.wps
echo "plain words, no compound file" >words.txt
"$tarn" text sample.wps >expected.txt || fail "tarn text of the sample"
first_stream=$("$tarn" cfb ls sample.wps | head -n 1 | cut -f2-)

# The words of an invocation with each @ replaced: words_with REPLACEMENT WORD...
words_with() {
  local replacement=$1 w
  shift
  replaced=()
  for w in "$@"; do
    [ "$w" = @ ] && w=$replacement
    replaced+=("$w")
  done
}

# '-' reads the document from standard input, a file or a pipe: the same output as the path.
for command in "text @" "dump @" "dump --raw @" "cfb ls @" "cfb cat @ $first_stream" "object @ 0" "html @" "rtf @" \
               "md @"; do
  read -ra words <<<"$command"
  words_with sample.wps "${words[@]}"; with_path=("${replaced[@]}")
  words_with - "${words[@]}"; with_dash=("${replaced[@]}")
  "$tarn" "${with_path[@]}" >by-path.out 2>by-path.err
  path_code=$?
  "$tarn" "${with_dash[@]}" <sample.wps >by-file.out 2>by-file.err
  file_code=$?
  cat sample.wps | "$tarn" "${with_dash[@]}" >by-pipe.out 2>by-pipe.err
  pipe_code=$?
  if [ "${words[0]}" = html ]; then
    # The page is titled with the file's name; standard input has none.
    sed -i 's|<title>.*</title>||' by-path.out by-file.out by-pipe.out
  fi
  # Messages name the operand as given.
  sed -i 's|sample\.wps|-|' by-path.err
  if [ "$path_code" = "$file_code" ] && [ "$path_code" = "$pipe_code" ] && cmp -s by-path.out by-file.out &&
     cmp -s by-path.out by-pipe.out && cmp -s by-path.err by-file.err; then
    pass
  else
    fail "tarn ${with_dash[*]}: exit $file_code (file) $pipe_code (pipe), $path_code by path; $(cat by-file.err)"
  fi
done
"$tarn" html - <sample.wps | grep -q '<title>Untitled document</title>' && pass || fail "a page from standard input is untitled"
"$tarn" text - <words.txt >/dev/null 2>err
code=$?
[ "$code" = 1 ] && [ "$(cat err)" = "tarn: -: not a compound file" ] && pass ||
  fail "tarn text - with no document: exit $code, $(cat err)"
"$tarn" text - </dev/null >/dev/null 2>&1
[ $? = 1 ] && pass || fail "tarn text - with nothing on standard input exits 1"
[ -z "$(ls -A "$TMPDIR")" ] && pass || fail "temporary files stay: $(ls -A "$TMPDIR")"

# Several FILEs for text: one after another; each failure said, the others converted, exit 1.
"$tarn" text sample.wps sample.wps >two.txt 2>err
[ $? = 0 ] && cat expected.txt expected.txt | cmp -s - two.txt && pass || fail "tarn text FILE FILE"
"$tarn" text sample.wps missing.wps words.txt - sample.wps <sample.wps >some.txt 2>err
code=$?
cat expected.txt expected.txt expected.txt | cmp -s - some.txt && [ "$code" = 1 ] &&
  [ "$(wc -l <err)" = 2 ] && grep -q '^tarn: missing.wps: ' err && grep -q '^tarn: words.txt: ' err &&
  pass || fail "tarn text with failing operands: exit $code, $(cat err)"
"$tarn" html sample.wps sample.wps >/dev/null 2>err
[ $? = 2 ] && grep -q 'tarn convert --to html' err && pass || fail "tarn html FILE FILE points to convert"

# -o OUTPUT: written whole or not at all; '-' is standard output.
"$tarn" text -o out.txt sample.wps && cmp -s expected.txt out.txt && pass || fail "tarn text -o"
"$tarn" text -oattached.txt sample.wps && cmp -s expected.txt attached.txt && pass || fail "tarn text -oFILE"
"$tarn" text --output=long.txt - <sample.wps && cmp -s expected.txt long.txt && pass || fail "tarn text --output=FILE -"
"$tarn" text -o - sample.wps | cmp -s expected.txt - && [ ! -e ./- ] && pass || fail "tarn text -o -"
echo "kept" >kept.txt
"$tarn" text -o kept.txt sample.wps missing.wps 2>err
[ $? = 1 ] && [ "$(cat kept.txt)" = kept ] && [ "$(wc -l <err)" = 2 ] && pass ||
  fail "tarn text -o with a failing document leaves the file: $(cat kept.txt), $(cat err)"
"$tarn" html -o page.html sample.wps && "$tarn" html sample.wps | cmp -s - page.html && pass || fail "tarn html -o"
"$tarn" html -o kept.txt words.txt 2>/dev/null
[ $? = 1 ] && [ "$(cat kept.txt)" = kept ] && pass || fail "tarn html -o with no document leaves the file"
leftovers=$(find . -name '*.tarn-partial' -o -name '.*tarn*' | head -n 3)
[ -z "$leftovers" ] && pass || fail "temporary output files stay: $leftovers"

# '--' ends the options in every subcommand: -dashed.wps is a file after it, an option before.
for command in "text -- @" "html -- @" "dump -- @" "dump --raw -- @" "cfb ls -- @" "cfb cat -- @ $first_stream" \
               "object -- @ 0"; do
  read -ra words <<<"$command"
  words_with -dashed.wps "${words[@]}"; dashed=("${replaced[@]}")
  read -ra words <<<"${command/-- /}"
  words_with sample.wps "${words[@]}"; plain=("${replaced[@]}")
  words_with -dashed.wps "${words[@]}"; unended=("${replaced[@]}")
  "$tarn" "${dashed[@]}" >dashed.out 2>/dev/null
  code=$?
  "$tarn" "${plain[@]}" >plain.out 2>/dev/null
  plain_code=$?
  [ "${words[0]}" = html ] && sed -i 's|<title>.*</title>||' dashed.out plain.out
  [ "$code" = "$plain_code" ] && cmp -s dashed.out plain.out && pass || fail "tarn ${dashed[*]}: exit $code"
  "$tarn" "${unended[@]}" >/dev/null 2>&1
  [ $? = 2 ] && pass || fail "tarn ${unended[*]} is bad usage"
done

rm -rf converted
"$tarn" convert --to text --out converted -- -dashed.wps 2>/dev/null && cmp -s expected.txt converted/-dashed.txt &&
  pass || fail "tarn convert --to text --out DIR -- -dashed.wps"

# Short options with their value attached, and the names of the formats other tools use.
for jobs in "-j4" "-j 4" "--jobs=4" "--jobs 4"; do
  read -ra j <<<"$jobs"
  rm -rf converted
  "$tarn" convert --to text --out converted "${j[@]}" sample.wps 2>/dev/null && cmp -s expected.txt converted/sample.txt &&
    pass || fail "tarn convert $jobs"
done
for format in text txt plain html htm rtf md markdown; do
  rm -rf converted
  "$tarn" convert --to "$format" --out converted sample.wps 2>/dev/null
  case $format in h*) want=converted/sample.html ;; rtf) want=converted/sample.rtf ;; m*) want=converted/sample.md ;;
                  *) want=converted/sample.txt ;; esac
  [ -f "$want" ] && pass || fail "tarn convert --to $format writes $want"
done

# DOCX and ODT are zip packages: on a terminal tarn refuses to write one without -o (-o - says
# to all the same); through a pipe it writes it. The terminal is script(1)'s.
for format in docx odt; do
  script -qec "'$tarn' $format sample.wps" /dev/null >terminal.out 2>&1 </dev/null
  code=$?
  [ "$code" = 2 ] && grep -q 'standard output is a terminal' terminal.out && pass ||
    fail "tarn $format on a terminal: exit $code, $(head -c 200 terminal.out)"
  script -qec "'$tarn' $format -o - sample.wps" /dev/null >terminal.out 2>&1 </dev/null
  grep -q 'standard output is a terminal' terminal.out && fail "tarn $format -o - on a terminal is refused" || pass
  "$tarn" "$format" sample.wps 2>err | cat >/dev/null
  grep -q 'standard output is a terminal' err && fail "tarn $format into a pipe is refused" || pass
done
"$tarn" convert --to epub --out converted sample.wps 2>/dev/null
[ $? = 2 ] && pass || fail "tarn convert --to epub (a format it has not) is bad usage"

# A full disk on standard output is an error of every command, helps and version included.
for invocation in "--help" "--version" "--man" "dump --help" "object --help" "cfb --help" "text --help" \
                  "html --help" "convert --help" "dump sample.wps" "dump --raw sample.wps" "cfb ls sample.wps" \
                  "cfb cat sample.wps $first_stream" "text sample.wps" "text sample.wps sample.wps" \
                  "text -o - sample.wps" "html sample.wps" "text -" "rtf sample.wps" "md sample.wps" \
                  "rtf --help" "md -o - sample.wps" \
                  "convert --to text --out converted --report - sample.wps"; do
  read -ra words <<<"$invocation"
  "$tarn" "${words[@]}" <sample.wps >/dev/full 2>err
  code=$?
  [ "$code" = 1 ] && [ "$(wc -l <err)" -ge 1 ] && grep -q 'cannot write' err && pass ||
    fail "tarn $invocation >/dev/full: exit $code, $(head -c 200 err)"
done

# --version: tarn's, the libraries it loads and where from, and the build's target.
"$tarn" --version >version
sed -n 1p version | grep -qE '^tarn [0-9]+\.[0-9]+\.[0-9]+$' && pass || fail "version: first line $(sed -n 1p version)"
sed -n 2p version | grep -qE '^reader: tarnwks [0-9.]+ \(.*tarnwks[^/]*\)$' && pass || fail "version: $(sed -n 2p version)"
sed -n 3p version | grep -qE '^storage: brindlio [0-9.]+ \(.*brindlio[^/]*\)$' && pass || fail "version: $(sed -n 3p version)"
sed -n 4p version | grep -qE '^target: (native|win32)$' && pass || fail "version: $(sed -n 4p version)"
# A tarn without its libraries beside it still says its version, and that they are missing.
mkdir alone && cp "$tarn" alone/tarn
alone/tarn --version >version 2>&1
code=$?
[ "$code" = 0 ] && grep -q '^reader: tarnwks [0-9.]*, not loaded: ' version && grep -q '^storage: brindlio [0-9.]*, not loaded: ' version &&
  pass || fail "tarn --version without its libraries: exit $code, $(cat version)"

# --help: the command and option summaries start in one column.
columns=$("$tarn" --help | sed -n '/^\(Commands\|Options\):/,/^$/{/^  /p}' |
          awk '{ match($0, /^  [^ ]+( [^ ]+)*  +/); print RLENGTH }' | sort -u)
[ "$(wc -l <<<"$columns")" = 1 ] && [ "$columns" -gt 4 ] && pass || fail "--help columns start at: $columns"

# The manual page renders without a warning and has its recipes.
"$tarn" --man >tarn.1
for section in NAME SYNOPSIS DESCRIPTION COMMANDS '"EXIT STATUS"' EXAMPLES '"SEE ALSO"'; do
  grep -qx ".SH $section" tarn.1 && pass || fail "the manual page has no $section"
done
grep -q 'files\\-from \\-$' tarn.1 && pass || fail "the manual page shows find | tarn convert --files-from -"
if command -v groff >/dev/null; then
  groff -man -Tutf8 -ww -z tarn.1 2>groff.err
  [ $? = 0 ] && [ ! -s groff.err ] && pass || fail "groff warns: $(head -n 5 groff.err)"
else
  echo "skip: groff is not installed; the manual page is not rendered"
fi

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
