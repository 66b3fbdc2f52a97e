#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The system calls a batch spends on each small document, against the target of 8:
#
#   bench/batch_system_calls.sh [--documents N] [--build DIR] [FORMAT...]   (defaults: 2000, build-bench, text html)
#
# tarn convert --to FORMAT -j 1 over N small documents and over N/10 (bench/small_documents.sh),
# each counted by strace -f -c; the difference over the 9N/10 documents between them is the cost
# of a document, without the process's start and the run's fixed work. Prints one line per
# format and what one document's calls are, by name. What a small document needs: the input's
# open, fstat and one read (host/opened_document.h), the output's unnamed file, its write, its
# link to its name and its close, and the input's close.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/small_documents.sh

count=2000
build=build-bench
formats=()
while [ $# -gt 0 ]; do
  case "$1" in
    --documents) count=${2:?--documents wants a number}; shift ;;
    --build) build=${2:?--build wants a folder}; shift ;;
    -*) echo "bench/batch_system_calls.sh: unknown argument '$1' (see the comment at the top)" >&2; exit 2 ;;
    *) formats+=("$1") ;;
  esac
  shift
done
[ ${#formats[@]} -gt 0 ] || formats=(text html)
command -v strace >/dev/null || { echo "bench/batch_system_calls.sh: needs strace" >&2; exit 1; }
target=8

small_documents_build "$build"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarn-syscalls.XXXXXX")
trap 'rm -rf "$work"' EXIT
small_document_seeds "$build" "$work/seeds"
tenth=$((count / 10))
write_small_documents "$work/all" "$count"
write_small_documents "$work/tenth" "$tenth"

counts() {  # counts DIR FORMAT OUT: "CALLS NAME" lines of strace -c -f, and the total
  rm -rf "$work/out"
  strace -c -f -o "$work/strace.txt" "$build/bin/tarn" convert --to "$2" -j 1 --quiet --out "$work/out" "$1" \
    >/dev/null 2>&1 || true
  awk '/^-/ {table = 1; next} table && NF >= 5 {print $4, $NF}' "$work/strace.txt" > "$3"
}

for format in "${formats[@]}"; do
  counts "$work/all" "$format" "$work/all.txt"
  counts "$work/tenth" "$format" "$work/tenth.txt"
  # The calls of one document, by name: what N documents made beyond N/10, shared out.
  awk -v documents=$((count - tenth)) -v target=$target -v format="$format" '
    FNR == NR {tenth[$2] = $1; next}
    {per[$2] = ($1 - tenth[$2]) / documents}
    END {
      line = ""
      for (name in per) if (name != "total" && per[name] >= 0.05) line = line sprintf(" %s %.2f,", name, per[name])
      verdict = per["total"] <= target + 0.05 ? "ok" : "MISSED"
      printf "  --to %-5s %5.2f system calls per document (target <= %d: %s):%s\n", format, per["total"], target, verdict,
             substr(line, 1, length(line) - 1)
    }' "$work/tenth.txt" "$work/all.txt"
done
