#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows tool against the native one: every invocation of invocations.txt, on every
# fixture, must give byte-identical standard output and the same exit code from
# `wine tarn.exe` as from the native tarn. Run from the project root, with Wine's environment
# set (tools/run-windows-tests does both):
#   tests/windows/differential.sh NATIVE-TARN WINDOWS-TARN-EXE [DOCUMENTS-DIR]
# DOCUMENTS-DIR holds more documents to compare on besides the fixtures (tools/run-windows-tests
# gives the ones tarn_make_test_documents writes).
# Prints "ok NAME", "FAIL NAME: why" or "skip NAME: why" per check; exits 1 on any failure.
set -uo pipefail

native=$1
windows=$2
more_documents=${3:-}
table=tests/windows/invocations.txt
shared_fixtures=../shared/fixtures
compound_signature=d0cf11e0a1b11ae1

failures=0
wants_out_file=0
ok() { echo "ok $1"; }
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }
skip() { echo "skip $1: $2"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
missing_file=$work/no-such-file.wps
out_dir=$work/out

is_compound_file() {
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = "$compound_signature" ]
}

# The fixtures: compound files only, whatever else lies in the folders (manifests, sources).
fixtures=()
fixture_dirs=(samples)
[ -n "$more_documents" ] && fixture_dirs+=("$more_documents")
if [ -d "$shared_fixtures" ]; then
  fixture_dirs+=("$shared_fixtures")
else
  skip "shared fixtures" "$shared_fixtures is absent; only samples/ is compared"
fi
while IFS= read -r -d '' f; do
  is_compound_file "$f" && fixtures+=("$f")
done < <(find -L "${fixture_dirs[@]}" -type f -print0 | sort -z)
if [ "${#fixtures[@]}" = 0 ]; then
  fail "fixtures" "no compound file in ${fixture_dirs[*]}"
  exit 1
fi
# A document that the native tool converts, once more under a name outside ASCII: file names
# are UTF-8 on both sides, and on Windows the tool must not read them in the ANSI code page.
for f in "${fixtures[@]}"; do
  if "$native" dump "$f" >/dev/null 2>&1; then
    cp "$f" "$work/échantillon-ü€.wps"
    fixtures+=("$work/échantillon-ü€.wps")
    break
  fi
done
file_list=$work/fixtures.list
printf '%s\n' "${fixtures[@]}" >"$file_list"

# The invocations, comments and blank lines left out.
invocations=()
while IFS= read -r line; do
  case "$line" in '' | '#'*) continue ;; esac
  invocations+=("$line")
done <"$table"

# The page commands lay documents out with Pango and draw them with Cairo, which the Windows
# build has not: the native help's mentions of them are left out before it is compared, and
# they need no line in the table (their own tests run natively).
native_only_commands=" pdf png thumbnail "
without_page_commands() {
  sed -E '/^  (pdf|png|thumbnail) /d; s/\|pdf\|png//; s/, Markdown or PDF files/ or Markdown files/'
}

# Every subcommand of the help text has a line that runs it on the fixtures.
while IFS= read -r command; do
  [[ "$native_only_commands" == *" $command "* ]] && continue
  covered=0
  for pattern in "${invocations[@]}"; do
    read -ra words <<<"$pattern"
    [ "${words[0]}" = "$command" ] && [[ "$pattern" == *"{file}"* ]] && covered=1
  done
  if [ "$covered" = 1 ]; then
    ok "invocations.txt runs '$command' on the fixtures"
  else
    fail "invocations.txt runs '$command' on the fixtures" "no line starts with '$command' and uses {file}"
  fi
done < <("$native" --help | sed -n '/^Commands:/,/^$/s/^  \([^[:space:]]\{1,\}\)[[:space:]].*/\1/p')

# The native tool's listing of a fixture: SIZE<TAB>PATH per stream, sorted by path.
stream_listing() {
  "$native" cfb ls "$1" 2>/dev/null
}

# Runs one side of an invocation: its standard output and error into SIDE.out and SIDE.err,
# what it wrote below {out-dir} moved to SIDE.files (empty when it wrote nothing there).
run_side() {
  local side=$1
  shift
  rm -rf "$out_dir" "$work/$side.files"
  # An {out-file} goes into {out-dir}, which is there already, as a shell's redirection wants.
  [ "$wants_out_file" = 1 ] && mkdir "$out_dir"
  "$@" >"$work/$side.out" 2>"$work/$side.err" </dev/null
  local code=$?
  if [ -e "$out_dir" ]; then mv "$out_dir" "$work/$side.files"; else mkdir "$work/$side.files"; fi
  return "$code"
}

# Runs one invocation both ways; its words come as arguments. Besides standard output and the
# exit code, the files a command writes below {out-dir} must be the same, names and bytes.
compare() {
  local name="tarn $*"
  run_side native "$native" "$@"
  local native_code=$?
  if [[ " $* " == *" --help "* ]]; then
    without_page_commands <"$work/native.out" >"$work/native.filtered" && mv "$work/native.filtered" "$work/native.out"
  fi
  run_side windows wine "$windows" "$@"
  local windows_code=$?
  local file_differences
  file_differences=$(diff -rq "$work/native.files" "$work/windows.files" 2>&1 | head -n 3)
  if [ "$native_code" != "$windows_code" ]; then
    fail "$name" "exit code $windows_code under Wine, $native_code natively ($(head -c 200 "$work/windows.err"))"
  elif ! cmp -s "$work/native.out" "$work/windows.out"; then
    fail "$name" "standard output differs ($(wc -c <"$work/windows.out") bytes under Wine, $(wc -c <"$work/native.out") natively; $(cmp "$work/native.out" "$work/windows.out" 2>&1 | head -1))"
  elif [ -n "$file_differences" ]; then
    fail "$name" "the files written differ: $(tr '\n' ';' <<<"$file_differences")"
  else
    local written files_note=""
    written=$(find "$work/native.files" -type f | wc -l)
    [ "$written" != 0 ] && files_note=", $written files written"
    ok "$name (exit $native_code, $(wc -c <"$work/native.out") bytes$files_note)"
  fi
}

# Replaces the placeholders in the words of a pattern for one fixture and runs them; an empty
# fixture stands for a pattern without {file}.
run_pattern() {
  local pattern=$1 fixture=$2 first="" last="" largest=""
  if [[ "$pattern" == *"-stream}"* ]]; then
    local listing
    listing=$(stream_listing "$fixture")
    if [ -z "$listing" ]; then
      skip "tarn $pattern on $fixture" "the native tool lists no stream in it"
      return
    fi
    first=$(head -n 1 <<<"$listing" | cut -f2-)
    last=$(tail -n 1 <<<"$listing" | cut -f2-)
    largest=$(sort -t $'\t' -k1,1nr <<<"$listing" | head -n 1 | cut -f2-)
  fi
  wants_out_file=0
  [[ "$pattern" == *"{out-file}"* ]] && wants_out_file=1
  local words=() word
  read -ra words <<<"$pattern"
  local args=()
  for word in "${words[@]}"; do
    word=${word//"{file}"/$fixture}
    word=${word//"{first-stream}"/$first}
    word=${word//"{last-stream}"/$last}
    word=${word//"{largest-stream}"/$largest}
    word=${word//"{missing-file}"/$missing_file}
    word=${word//"{text-file}"/$table}
    word=${word//"{out-file}"/$out_dir/output}
    word=${word//"{out-dir}"/$out_dir}
    word=${word//"{file-list}"/$file_list}
    args+=("$word")
  done
  compare "${args[@]}"
}

for pattern in "${invocations[@]}"; do
  if [[ "$pattern" == *"{file}"* ]]; then
    for fixture in "${fixtures[@]}"; do run_pattern "$pattern" "$fixture"; done
  else
    run_pattern "$pattern" ""
  fi
done

# A batch's threads end cleanly: what a worker thread keeps for itself must still be there when
# the thread exits (with MinGW's threads, a thread_local's storage may be freed before its
# destructor runs, a crash at the end of one batch in several). The crash comes at random, so
# the batch runs a number of times, each with as many threads as documents allow.
batch_runs=12
batch_problem=""
"$native" convert --to text --quiet --out "$out_dir" -j 8 --files-from "$file_list" >/dev/null 2>&1
batch_native_code=$?
rm -rf "$out_dir"
for ((run = 1; run <= batch_runs; run++)); do
  wine "$windows" convert --to text --quiet --out "$out_dir" -j 8 --files-from "$file_list" \
    >/dev/null 2>"$work/batch.err" </dev/null
  batch_code=$?
  rm -rf "$out_dir"
  if [ "$batch_code" != "$batch_native_code" ] || grep -aq 'Unhandled' "$work/batch.err"; then
    batch_problem="run $run of $batch_runs exited with $batch_code (natively $batch_native_code): $(grep -a -m1 'Unhandled' "$work/batch.err")"
    break
  fi
done
if [ -z "$batch_problem" ]; then
  ok "tarn convert -j 8 ends its threads cleanly ($batch_runs runs, exit $batch_native_code)"
else
  fail "tarn convert -j 8 ends its threads cleanly" "$batch_problem"
fi

[ "$failures" = 0 ]
