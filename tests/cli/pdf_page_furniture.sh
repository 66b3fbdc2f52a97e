#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn pdf of a document of three pages with a header, a footer holding the page number, the
# header left off the first page and a picture on the second, read back a page at a time with
# poppler: each page's own words and no other page's, the header on pages 2 and 3 only, the
# footer's number that of its page, the picture on page 2. Skipped (77) without poppler-utils.
#   tests/cli/pdf_page_furniture.sh TARN MAKE_PAGE_DOCUMENTS SAMPLE.wps FIXTURES_DIR
set -uo pipefail
command -v pdftotext >/dev/null || { echo "poppler-utils is not installed (tools/install-deps): skipped"; exit 77; }
. "$(dirname "$0")/documents_under_test.bash"
document=$work/built/headed-pages-fe06.wps

"$tarn" pdf --date 2024-05-06 -o "$work/pages.pdf" "$document" 2>"$work/errors" || fail "tarn pdf: $(cat "$work/errors")"
pdfinfo "$work/pages.pdf" 2>/dev/null | grep -q "^Pages: *3$" && pass || fail "not 3 pages: $(pdfinfo "$work/pages.pdf" 2>&1 | grep Pages)"

# Page, then the words it must show and those it must not, a |-separated list each.
while IFS=: read -r page shows hides; do
  pdftotext -f "$page" -l "$page" -layout "$work/pages.pdf" "$work/page.txt" 2>/dev/null
  text=$(tr -s ' \n' '  ' <"$work/page.txt")
  IFS='|' read -ra wanted <<<"$shows"
  for words in "${wanted[@]}"; do
    [[ $text == *"$words"* ]] && pass || fail "page $page lacks \"$words\": $text"
  done
  IFS='|' read -ra unwanted <<<"$hides"
  for words in "${unwanted[@]}"; do
    [[ $text != *"$words"* ]] && pass || fail "page $page shows \"$words\": $text"
  done
done <<'PAGES'
1:Alpha opens the first page.|Its second paragraph stays with it.|Folio 1:Running head|Bravo|Charlie|Folio 2
2:Running head of the report|Bravo opens the second page, and a picture|stands in it.|Folio 2:Alpha|Charlie|Folio 1|Folio 3
3:Running head of the report|Charlie opens the third and last page.|Folio 3:Alpha|Bravo|Folio 2
PAGES

# The header above the body and the footer below it, on page 2.
pdftotext -f 2 -l 2 -layout "$work/pages.pdf" "$work/page.txt" 2>/dev/null
grep -v '^\s*$' "$work/page.txt" | sed -n '1p;$p' | tr -s ' ' >"$work/ends"
grep -q "Running head" <(head -1 "$work/ends") && grep -q "Folio 2" <(tail -1 "$work/ends") && pass ||
  fail "page 2 does not begin with the header and end with the footer: $(cat "$work/ends")"

# The picture: one image, 2 by 1 pixels, on page 2.
pdfimages -list "$work/pages.pdf" 2>/dev/null | awk 'NR > 2 { print $1, $4, $5 }' >"$work/images"
[ "$(cat "$work/images")" = "2 2 1" ] && pass || fail "the images (page width height) are not one of 2 by 1 on page 2: $(cat "$work/images")"

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
