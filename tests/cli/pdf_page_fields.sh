#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn pdf of one paragraph that runs over a dozen pages, and of one that runs over hundreds
# (which comes to the layout in parts), each of their sentences holding a page-number field,
# read back with poppler a page at a time: every field shows the number of the page its line is
# drawn on (past page 9, where the number gains a digit and the lines after it are laid out
# again), the header's and the footer's too; every sentence once and in its order across the
# pages; no word outside the margins. Skipped (77) without poppler-utils.
#   tests/cli/pdf_page_fields.sh TARN MAKE_PAGE_DOCUMENTS SAMPLE.wps FIXTURES_DIR
set -uo pipefail
command -v pdftotext >/dev/null || { echo "poppler-utils is not installed (tools/install-deps): skipped"; exit 77; }
. "$(dirname "$0")/documents_under_test.bash"
# The paragraph over a dozen pages, and the one over hundreds that comes to the layout in parts.
for name in running-page-fields-fe06 long-running-page-fields-fe06; do
  document=$work/built/$name.wps
  rm -f "$work/pages.pdf" "$work/body" "$work/pages.txt" "$work/bbox.html"
  "$tarn" pdf --date 2024-05-06 -o "$work/pages.pdf" "$document" 2>"$work/errors" || fail "$name: tarn pdf: $(cat "$work/errors")"
  "$tarn" text "$document" >"$work/body" 2>/dev/null
  pdftotext "$work/pages.pdf" "$work/pages.txt" 2>/dev/null
  pdftotext -bbox "$work/pages.pdf" "$work/bbox.html" 2>/dev/null
  # The page and its margins as testkit/page_documents.cpp states them (WorksPage's), in twips.
  python3 - "$work" 12240 1800 1800 <<'PY' >"$work/problems"
import re, sys
work = sys.argv[1]
width, left, right = (int(v) / 20 for v in sys.argv[2:])
read = lambda n: open(f"{work}/{n}", encoding="utf-8").read()
sentences = re.findall(r"Sentence (\d+) ", read("body"))
# pdftotext ends each page with a form feed.
pages = read("pages.txt").split("\f")[:-1]
if len(pages) < 12:
    print(f"{len(pages)} pages, not past page 9 (want 12 or more)")
order = []
for page, text in enumerate(pages, 1):
    text = " ".join(text.split())
    shown = set(re.findall(r"stands on page (\d+) as", text))
    if shown != {str(page)}:
        print(f"page {page}: the body's fields show {sorted(shown)}")
    for what in (f"Head of page {page}", f"Folio {page}"):
        if what not in text:
            print(f"page {page} lacks \"{what}\"")
    order.append(text.replace(f"Head of page {page}", "").replace(f"Folio {page}", ""))
order = re.findall(r"Sentence (\d+) of the long paragraph stands on page \d+ as it is drawn\.", " ".join(" ".join(order).split()))
if order != sentences or len(sentences) < 700:
    print(f"the pages hold {len(order)} whole sentences, not the body's {len(sentences)} in order")
for m in re.finditer(r'<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>', read("bbox.html")):
    x0, x1 = float(m.group(1)), float(m.group(2))
    if x0 < left - 0.5 or x1 > width - right + 0.5:
        print(f"\"{m.group(3)}\" at {x0:.1f} to {x1:.1f} pt, outside the margins {left} and {width - right}")
        break
PY
  [ -s "$work/problems" ] && fail "$name: $(head -c 2000 "$work/problems")" || pass
done

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
