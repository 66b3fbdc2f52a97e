#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How tarn convert scales over cores on a batch of small documents, against its target: -j 8 at
# least 5 times as fast as -j 1 where the machine has 8 cores, else -j N (N its cores) at least
# 0.6 N times.
#
#   bench/batch_scaling.sh [--documents N] [--repetitions R] [--build DIR] [FOLDER...]
#     (defaults: 20000 documents, 5 repetitions, build-bench; /dev/shm when it is tmpfs and
#     ${TMPDIR:-/tmp})
#
# For each folder (a file system to measure on): writes N small documents (bench/small_documents.sh)
# into 100 folders of N/100 under it, as an archive of folders is, and times tarn convert --to
# text over them at -j 1 and at -j 8 (or -j N), the repetitions of the two interleaved; the
# medians. Says the file system, the cores and how busy the machine was (its load average before
# and after): on a shared machine fewer cores than the count may be free.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/small_documents.sh

count=20000
repetitions=5
build=build-bench
roots=()
while [ $# -gt 0 ]; do
  case "$1" in
    --documents) count=${2:?--documents wants a number}; shift ;;
    --repetitions) repetitions=${2:?--repetitions wants a number}; shift ;;
    --build) build=${2:?--build wants a folder}; shift ;;
    -*) echo "bench/batch_scaling.sh: unknown argument '$1' (see the comment at the top)" >&2; exit 2 ;;
    *) roots+=("$1") ;;
  esac
  shift
done
if [ ${#roots[@]} -eq 0 ]; then
  [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && roots+=(/dev/shm)
  roots+=("${TMPDIR:-/tmp}")
fi
cores=$(nproc 2>/dev/null || echo 2)
if [ "$cores" -ge 8 ]; then wide=8; target=5; else wide=$cores; target=$(echo "0.6 * $cores" | bc -l); fi

small_documents_build "$build"

seconds() {  # seconds JOBS: one run's wall time
  rm -rf "$work/out"
  local start end
  start=$(date +%s.%N)
  "$build/bin/tarn" convert --to text -j "$1" --quiet --out "$work/out" "$work/in" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

for root in "${roots[@]}"; do
  work=$(mktemp -d "$root/tarn-scaling.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  small_document_seeds "$build" "$work/seeds"
  write_small_documents "$work/in" "$count" 100
  load_before=$(cut -d' ' -f1 /proc/loadavg)
  one=() many=()
  for ((r = 0; r < repetitions; r++)); do
    one+=("$(seconds 1)")
    many+=("$(seconds "$wide")")
  done
  load_after=$(cut -d' ' -f1 /proc/loadavg)
  t1=$(median "${one[@]}")
  tn=$(median "${many[@]}")
  speedup=$(echo "$t1 / $tn" | bc -l)
  ok=$(echo "$speedup >= $target" | bc -l)
  printf '  %s (%s): -j 1 %.3f s, -j %s %.3f s: %.2f times (target >= %.1f on %s cores: %s; load %s before, %s after)\n' \
    "$root" "$(df -T "$work" | awk 'NR == 2 {print $2}')" "$t1" "$wide" "$tn" "$speedup" "$target" "$cores" \
    "$([ "$ok" = 1 ] && echo ok || echo MISSED)" "$load_before" "$load_after"
  rm -rf "$work"
  trap - EXIT
done
