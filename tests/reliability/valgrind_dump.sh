#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn dump under Valgrind's memcheck over every fixture and sample: no memory error and no
# leak in the tool, the host, the reader or the storage library, on documents that convert and
# on files that are refused alike. Valgrind's own error code is 1, the same code tarn gives a
# file it cannot read, so besides the code the log's error summary is read, and the exit code
# must be the one tarn gives without Valgrind.
#   valgrind_dump.sh TARN SOURCE_DIR
# Fixtures come from SOURCE_DIR/../shared/fixtures (skipped when absent) and SOURCE_DIR/samples.
set -uo pipefail
tarn=$1
source_dir=$2
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed (tools/install-deps installs it)"
  exit 1
fi
files=()
for folder in "$source_dir/../shared/fixtures/works" "$source_dir/../shared/fixtures/cfb" "$source_dir/samples"; do
  [ -d "$folder" ] || { echo "skip $folder: not present"; continue; }
  for file in "$folder"/*; do
    case "$file" in *.streams|*.md|*.txt|*.cpp) continue ;; esac
    [ -f "$file" ] && files+=("$file")
  done
done
[ "${#files[@]}" -gt 0 ] || { echo "no fixture to check"; exit 1; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
passes=0
failures=0
for file in "${files[@]}"; do
  "$tarn" dump "$file" >/dev/null 2>&1
  expected=$?
  valgrind --quiet --leak-check=full --show-leak-kinds=definite,indirect,possible \
    --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=1 --log-file="$log" \
    "$tarn" dump "$file" >/dev/null 2>&1
  code=$?
  # --quiet leaves the log empty unless something was found.
  if [ "$code" = "$expected" ] && [ ! -s "$log" ]; then
    passes=$((passes + 1))
  else
    echo "FAIL $file: exit $code under valgrind, $expected without"
    cat "$log"
    failures=$((failures + 1))
  fi
done
echo "valgrind over tarn dump: $passes passed, $failures failed"
[ "$failures" = 0 ]
