#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn pdf of a document of tabbed columns (a word at the margin, then right, centre and decimal
# stops) read back with pdftotext -bbox: on every row, the first word starts at the left margin,
# the second ends on the right stop, the third is centred on the centre stop and the fourth has
# the middle of its decimal point on the decimal stop, each within a point. Skipped (77) without poppler-utils.
#   tests/cli/pdf_tab_columns.sh TARN MAKE_PAGE_DOCUMENTS SAMPLE.wps FIXTURES_DIR
set -uo pipefail
command -v pdftotext >/dev/null || { echo "poppler-utils is not installed (tools/install-deps): skipped"; exit 77; }
. "$(dirname "$0")/documents_under_test.bash"
document=$work/built/tab-columns-fe04.wps

"$tarn" pdf --date 2024-05-06 -o "$work/columns.pdf" "$document" 2>"$work/errors" || fail "tarn pdf: $(cat "$work/errors")"
pdftotext -bbox "$work/columns.pdf" "$work/bbox.html" 2>/dev/null
# The margin and the stops as testkit/page_documents.h states them, in twips.
python3 - "$work/bbox.html" 1800 2880 5040 7200 <<'PY' >"$work/problems"
import html, re, sys
left, right_stop, centre_stop, decimal_stop = (int(v) / 20 for v in sys.argv[2:])
rows = {}
for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>', open(sys.argv[1]).read()):
    rows.setdefault(round(float(m.group(2))), []).append((float(m.group(1)), float(m.group(3)), html.unescape(m.group(4))))
table = [sorted(words) for words in rows.values() if len(words) == 4]
if len(table) != 4:
    print(f"{len(table)} rows of four words, not 4: {sorted(rows.values())}")
for (x0, _, first), (_, x1, count), (n0, n1, name), (p0, p1, price) in table:
    # The middle of the decimal point (each character of the monospaced price as wide as the
    # next); a price without one ends on the stop.
    point = p0 + (p1 - p0) / len(price) * (price.find(".") + 0.5) if "." in price else p1
    for what, at, stop in (("the first column's start", x0, left), ("the right stop's column end", x1, left + right_stop),
                           ("the centre stop's column middle", (n0 + n1) / 2, left + centre_stop),
                           ("the decimal point", point, left + decimal_stop)):
        if abs(at - stop) > 1:
            print(f"row {first}: {what} at {at:.2f} pt, not {stop:.2f}")
PY
[ -s "$work/problems" ] && fail "$(cat "$work/problems")" || pass

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
