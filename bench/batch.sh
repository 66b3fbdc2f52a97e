#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cost per document of a batch of many small documents, and how it scales over cores:
#
#   bench/batch.sh [--documents N] [--repetitions R]   (defaults: 20000 documents, 3 runs each)
#
# Writes N small documents into a temporary folder (the builder's documents and copies of the
# sample and the Works fixtures, in turn), then measures in one run, each the median of R runs:
#   - the floor (tarn_batch_floor: each input read, its bytes written under a temporary name and
#     renamed into place), and tarn convert --to text and --to html, at -j 1, 4, 8 and one per
#     core; and text at -j 1 and -j 8 over the same number of documents in 100 folders;
#   - system calls per document of tarn convert --to text -j 1 and --to html -j 1
#     (bench/batch_system_calls.sh);
#   - the peak memory (GNU time's maximum resident set) of --to text -j 1 over N documents and
#     over 100.
# Prints a Markdown table (docs/performance.md holds the last one). Builds in Release into
# build-bench/ (the same build as bench/run).
set -euo pipefail
cd "$(dirname "$0")/.."

count=20000
repetitions=3
while [ $# -gt 0 ]; do
  case "$1" in
    --documents) count=${2:?--documents wants a number}; shift ;;
    --repetitions) repetitions=${2:?--repetitions wants a number}; shift ;;
    *) echo "bench/batch.sh: unknown argument '$1' (see the comment at the top)" >&2; exit 2 ;;
  esac
  shift
done
for tool in strace /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/batch.sh: needs $tool" >&2; exit 1; }
done

build=build-bench
cores=$(nproc 2>/dev/null || echo 2)
build_jobs=$cores
[ "$build_jobs" -gt 4 ] && build_jobs=4
mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARN_BUILD_BENCH=ON >/dev/null
if ! cmake --build "$build" -j "$build_jobs" --target tarn tarnwks brindlio tarn_batch_floor tarn_make_test_documents \
  >"$build/batch-build.log" 2>&1; then
  tail -30 "$build/batch-build.log" >&2
  exit 1
fi
tarn=$build/bin/tarn
floor=$build/bin/tarn_batch_floor

work=$(mktemp -d "${TMPDIR:-/tmp}/tarn-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT

source bench/small_documents.sh
small_document_seeds "$build" "$work/seeds"
echo "writing $count documents from ${#seeds[@]} seeds into $work ..." >&2
write_small_documents "$work/all" "$count"
write_small_documents "$work/hundred" 100
# The same number in 100 folders of count/100 each, as an archive of folders is: the outputs go
# into 100 folders, so that the threads do not all wait on one folder's lock.
write_small_documents "$work/spread" "$count" 100
bytes=$(du -sb "$work/all" | cut -f1)

# Median wall time in seconds of R runs of a command that writes into $work/out.
median_seconds() {
  local times=() r start end
  for ((r = 0; r < repetitions; r++)); do
    rm -rf "$work/out"
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

peak_kib() {  # peak_kib DIR
  rm -rf "$work/out"
  /usr/bin/time -f '%M' -o "$work/time.txt" "$tarn" convert --to text -j 1 --quiet --out "$work/out" "$1" >/dev/null 2>&1 || true
  tail -1 "$work/time.txt"
}

per_core_label="-j $cores (one per core)"
echo "measuring ($repetitions run(s) each) ..." >&2
echo "Batch of $count small documents ($((bytes / count)) bytes each on average, ${#seeds[@]} different ones), on $cores cores:"
echo
echo "| threads | floor (s) | text (s) | text docs/s | text / floor | html (s) | html docs/s |"
echo "|---|---|---|---|---|---|---|"
declare -A text_seconds
for jobs in 1 4 8 "$cores"; do
  f=$(median_seconds "$floor" -j "$jobs" "$work/all" "$work/out")
  t=$(median_seconds "$tarn" convert --to text -j "$jobs" --quiet --out "$work/out" "$work/all")
  h=$(median_seconds "$tarn" convert --to html -j "$jobs" --quiet --out "$work/out" "$work/all")
  text_seconds[$jobs]=$t
  label="-j $jobs"
  [ "$jobs" = "$cores" ] && label=$per_core_label
  printf '| %s | %.3f | %.3f | %.0f | %.2f | %.3f | %.0f |\n' "$label" "$f" "$t" "$(echo "$count / $t" | bc -l)" \
    "$(echo "$t / $f" | bc -l)" "$h" "$(echo "$count / $h" | bc -l)"
done
echo
printf 'Scaling of text: -j 4 %.2f times -j 1, -j 8 %.2f times, -j %s %.2f times.\n' \
  "$(echo "${text_seconds[1]} / ${text_seconds[4]}" | bc -l)" "$(echo "${text_seconds[1]} / ${text_seconds[8]}" | bc -l)" \
  "$cores" "$(echo "${text_seconds[1]} / ${text_seconds[$cores]}" | bc -l)"
s1=$(median_seconds "$tarn" convert --to text -j 1 --quiet --out "$work/out" "$work/spread")
s8=$(median_seconds "$tarn" convert --to text -j 8 --quiet --out "$work/out" "$work/spread")
printf 'In 100 folders of %s: text -j 1 %.3f s, -j 8 %.3f s (%.2f times).\n' "$((count / 100))" "$s1" "$s8" \
  "$(echo "$s1 / $s8" | bc -l)"
echo
echo "System calls per document (bench/batch_system_calls.sh over $count documents):"
bench/batch_system_calls.sh --documents "$count" --build "$build" text html
echo
big=$(peak_kib "$work/all")
small=$(peak_kib "$work/hundred")
printf 'Peak memory, --to text -j 1: %s KiB over %s documents, %s KiB over 100 (%+d KiB).\n' "$big" "$count" "$small" \
  $((big - small))
