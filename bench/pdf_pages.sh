#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Pages per second of tarn pdf against tarn html printed by headless Chromium, and tarn pdf's
# peak memory at two document sizes:
#
#   bench/pdf_pages.sh [--largest MIB]   (default 16: the plain document of 1 MiB and of 16 MiB)
#
# The documents: the sample, the builder's documents (tarn_make_test_documents) and the plain
# benchmark document of 1 MiB of text (tarn_bench_documents), each converted once by each way;
# the pages counted with pdfinfo in each way's own PDF, the time of the whole set with the
# shell's clock. Chromium prints one process per document, as a user would
# (chromium --headless --no-sandbox --print-to-pdf=OUT file://PAGE). The peak memory is GNU
# time's maximum resident set of tarn pdf on the plain document at 1 MiB and at the largest size,
# and on the document of one paragraph (the layout's worst case: it is gathered whole and handed
# to Pango in pieces) at 1 MiB and at 16 MiB, or the largest size when that is smaller.
# Prints a Markdown table (docs/performance.md holds the last one). Builds in Release into
# build-bench/ (the same build as bench/run).
set -euo pipefail
cd "$(dirname "$0")/.."

largest=16
while [ $# -gt 0 ]; do
  case "$1" in
    --largest) largest=${2:?--largest wants a number of MiB}; shift ;;
    *) echo "bench/pdf_pages.sh: unknown argument '$1' (see the comment at the top)" >&2; exit 2 ;;
  esac
  shift
done
for tool in chromium pdfinfo /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/pdf_pages.sh: needs $tool (tools/install-deps bench browser)" >&2; exit 1; }
done

build=build-bench
mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARN_BUILD_BENCH=ON >/dev/null
if ! cmake --build "$build" -j 4 --target tarn tarnwks brindlio tarn_make_test_documents tarn_bench_documents \
  >"$build/pdf-pages-build.log" 2>&1; then
  tail -30 "$build/pdf-pages-build.log" >&2
  exit 1
fi
tarn=$build/bin/tarn

work=$(mktemp -d "${TMPDIR:-/tmp}/tarn-pdf-pages.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bin/tarn_make_test_documents" "$work/built" >/dev/null
"$build/bin/tarn_bench_documents" "$work/bench" "$largest" >"$work/bench.list"
document_of() { awk -F'\t' -v kind="$1" -v size="$2" '$1 == kind && $2 == size { print $3 }' "$work/bench.list"; }
small=$(document_of plain $((1 << 20)))
large=$(document_of plain $((largest << 20)))
[ -n "$small" ] && [ -n "$large" ] || { echo "bench/pdf_pages.sh: no plain document of 1 and $largest MiB" >&2; exit 1; }
paragraph_largest=$((largest < 16 ? largest : 16))
paragraph_small=$(document_of one-paragraph $((1 << 20)))
paragraph_large=$(document_of one-paragraph $((paragraph_largest << 20)))
[ -n "$paragraph_small" ] && [ -n "$paragraph_large" ] ||
  { echo "bench/pdf_pages.sh: no one-paragraph document of 1 and $paragraph_largest MiB" >&2; exit 1; }
documents=(samples/sample.wps "$work"/built/*.wps "$small")

now() { date +%s.%N; }
pages_of() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ { print $2 }'; }

# tarn pdf, each document once; what it refuses is left out of both ways.
kept=()
tarn_pages=0
start=$(now)
for document in "${documents[@]}"; do
  out=$work/tarn-${#kept[@]}.pdf
  "$tarn" pdf --date 2024-05-06 -o "$out" "$document" 2>/dev/null || continue
  kept+=("$document")
done
tarn_seconds=$(echo "$(now) - $start" | bc)
for out in "$work"/tarn-*.pdf; do tarn_pages=$((tarn_pages + $(pages_of "$out"))); done

# tarn html, then Chromium printing each page: the time of both.
chromium_pages=0
start=$(now)
for i in "${!kept[@]}"; do
  "$tarn" html -o "$work/page-$i.html" "${kept[$i]}" 2>/dev/null
  chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer --print-to-pdf="$work/chromium-$i.pdf" \
    "file://$work/page-$i.html" >/dev/null 2>&1
done
chromium_seconds=$(echo "$(now) - $start" | bc)
for i in "${!kept[@]}"; do chromium_pages=$((chromium_pages + $(pages_of "$work/chromium-$i.pdf"))); done

rss() { /usr/bin/time -f %M "$tarn" pdf --date 2024-05-06 -o "$work/rss.pdf" "$1" 2>&1 >/dev/null | tail -1; rm -f "$work/rss.pdf"; }
small_rss=$(rss "$small")
small_rss_pages=$(pages_of "$work/tarn-$((${#kept[@]} - 1)).pdf")
# Peak RSS (KiB) and pages of tarn pdf on a document: rss_and_pages DOCUMENT NAME.
rss_and_pages() {
  /usr/bin/time -f %M -o "$work/$2.rss" "$tarn" pdf --date 2024-05-06 -o "$work/$2.pdf" "$1"
  echo "$(cat "$work/$2.rss") $(pages_of "$work/$2.pdf")"
  rm -f "$work/$2.pdf"
}
read -r large_rss large_pages < <(rss_and_pages "$large" large)
read -r paragraph_small_rss paragraph_small_pages < <(rss_and_pages "$paragraph_small" paragraph-small)
read -r paragraph_large_rss paragraph_large_pages < <(rss_and_pages "$paragraph_large" paragraph-large)

rate() { echo "scale=0; $1 / $2" | bc; }
echo "| measure | tarn pdf | tarn html + headless Chromium |"
echo "|---|---|---|"
echo "| ${#kept[@]} documents, pages | $tarn_pages | $chromium_pages |"
echo "| seconds | $(printf %.2f "$tarn_seconds") | $(printf %.2f "$chromium_seconds") |"
echo "| pages per second | $(rate "$tarn_pages" "$tarn_seconds") | $(rate "$chromium_pages" "$chromium_seconds") |"
echo
echo "| tarn pdf, plain document | pages | peak RSS |"
echo "|---|---|---|"
echo "| 1 MiB of text | $small_rss_pages | $((small_rss / 1024)) MiB |"
echo "| $largest MiB of text | $large_pages | $((large_rss / 1024)) MiB |"
echo "| one paragraph of 1 MiB | $paragraph_small_pages | $((paragraph_small_rss / 1024)) MiB |"
echo "| one paragraph of $paragraph_largest MiB | $paragraph_large_pages | $((paragraph_large_rss / 1024)) MiB |"
