#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn pdf read back with poppler on the sample, the builder's documents and the fixtures: the
# page size the document's (Letter when it gives none), every font embedded, the words of tarn
# text in their order with the fields filled and the header and footer on the pages, the body's
# first line at its paragraph's margin and indents; two runs with one --date give the same bytes; tarn png draws a
# page of the width asked for. Skipped (77) without poppler-utils.
#   tests/cli/pdf_pages.sh TARN MAKE_TEST_DOCUMENTS SAMPLE.wps FIXTURES_DIR
set -uo pipefail
command -v pdftotext >/dev/null || { echo "poppler-utils is not installed (tools/install-deps): skipped"; exit 77; }
. "$(dirname "$0")/documents_under_test.bash"
date=2024-05-06

for document in "${documents[@]}"; do
  name=$(basename "$document")
  if ! "$tarn" pdf --date "$date" -o "$work/out.pdf" "$document" 2>"$work/errors"; then
    # A document tarn text refuses is refused here too.
    if "$tarn" text "$document" >/dev/null 2>&1; then fail "$name: tarn pdf: $(cat "$work/errors")"; else pass; fi
    continue
  fi
  "$tarn" text "$document" >"$work/body" 2>/dev/null
  "$tarn" text --header "$document" 2>/dev/null | head -c -"$(wc -c <"$work/body")" >"$work/header"
  "$tarn" text --footer "$document" 2>/dev/null | tail -c +"$(($(wc -c <"$work/body") + 1))" >"$work/footer"
  "$tarn" dump "$document" 2>/dev/null >"$work/dump"
  grep -m1 TokPageLayout "$work/dump" >"$work/layout"
  pdfinfo "$work/out.pdf" >"$work/info" 2>&1 || { fail "$name: pdfinfo: $(cat "$work/info")"; continue; }
  pdffonts "$work/out.pdf" >"$work/fonts" 2>&1
  pdftotext -layout "$work/out.pdf" "$work/pdf.txt"
  pdftotext -bbox "$work/out.pdf" "$work/bbox.html"
  # The builder's documents are compared whatever they hold: tools/install-deps installs fonts
  # for all their characters. A fixture's character no font covers leaves its text uncompared.
  built=0; [[ $document == "$work/built/"* ]] && built=1
  if result=$(python3 - "$work" "$date" "$built" <<'PY'
import re, sys
work, date, built = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
read = lambda n: open(f"{work}/{n}", encoding="utf-8", errors="replace").read()
problems = []
layout = re.search(r"page (\d+) x (\d+), margins left (\d+) top (\d+) right (\d+) bottom (\d+)", read("layout"))
w, h, left, top, right, bottom = map(int, layout.groups()) if layout else (0,) * 6
if w == 0 or h == 0 or left + right >= w or top + bottom >= h:
    w, h, left, top, right, bottom = 12240, 15840, 1440, 1440, 1440, 1440
size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", read("info"))
if not size or abs(float(size.group(1)) - w / 20) > 0.5 or abs(float(size.group(2)) - h / 20) > 0.5:
    problems.append(f"page size {size and size.groups()} is not {w / 20} x {h / 20}")
pages = int(re.search(r"Pages:\s+(\d+)", read("info")).group(1))
for row in read("fonts").splitlines()[2:]:
    emb = re.search(r"\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$", row)
    if not emb or emb.group(1) != "yes":
        problems.append(f"a font not embedded: {row}")
placeholder = re.compile(r"\[(object \d+)\]")
# A character no font of the machine has is drawn as a box showing its code, which pdftotext
# reads back as hex digits: the text of such a fixture is not compared, and a builder's document
# that has one fails (the two-byte one's CJK and its clef beyond U+FFFF need Droid Sans Fallback
# and Symbola; pdftotext gives the clef back as the one character). pdftotext marks
# right-to-left text with embedding controls, dropped.
import subprocess
unfound = {c for c in set(read("body") + read("header") + read("footer")) if ord(c) > 0x7F and not
           subprocess.run(["fc-list", f":charset={ord(c):x}"], capture_output=True, text=True).stdout.strip()}
def chars(text):
    text = "".join(c for c in "".join(text.split()) if c not in unfound and c not in "\u202a\u202b\u202c\u202d\u202e")
    return re.sub(r"\[object\d+\]", "", text)
body, header, footer, pdf = chars(read("body")), chars(read("header")), chars(read("footer")), chars(read("pdf.txt"))
# The body's text in its order in the pages' (the header's and the footer's may come between
# any two of its words), the fields filled.
parts = [re.escape(w).replace(r"\[page\]", r"\d+").replace(r"\[date\]", re.escape(date))
         for w in re.sub(r"\[object \d+\]", " ", read("body")).split()]
parts = [p for p in (chars(p) for p in parts) if p]
pattern = ".*?".join(parts)
if unfound and built:
    problems.append(f"no font for {' '.join(f'U+{ord(c):04X}' for c in sorted(unfound))} (tools/install-deps installs them)")
elif unfound:
    print(f"(text not compared: no font for {' '.join(f'U+{ord(c):04X}' for c in sorted(unfound))})", file=sys.stderr)
elif not re.search(pattern, pdf, re.DOTALL):
    problems.append("the body's words are not in the PDF's text in their order")
plain = lambda t: re.sub(r"\[(page|date)\]", "", t)
fields = len(re.findall(r"\[(page|date)\]", read("body") + read("header") + read("footer")))
if fields == 0 and not unfound:
    extra = len(pdf) - len(body)
    possible = {p * len(header) + q * len(footer) for p in (pages, pages - 1) for q in (pages, pages - 1)}
    if extra not in possible:
        problems.append(f"{extra} characters besides the body's on {pages} pages: not the header's {len(header)} and the footer's {len(footer)} a page")
# The body's first line where its paragraph's alignment puts it: a left-aligned or justified
# one at the left margin plus the paragraph's left and first-line indents, a right-aligned one
# ending at the right margin less the right indent, a centred one about the middle between them;
# within a point. Its words are those of page 1's topmost word between the margins; the
# paragraph is the first with text, read from tarn dump (left, right, first-line, alignment).
page1 = re.search(r"<page .*?</page>", read("bbox.html"), re.DOTALL)
words = [tuple(map(float, m.groups())) for m in re.finditer(
    r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)"', page1.group(0) if page1 else "")]
words = [wd for wd in words if top / 20 - 1 <= wd[1] and wd[3] <= (h - bottom) / 20 + 1]
indents, pending, starts_blank = None, (0, 0, 0, 0), False
for line in read("dump").splitlines():
    found = re.search(r"TokParaIndents (-?\d+) (-?\d+) (-?\d+), alignment (\d+)", line)
    if found:
        pending = tuple(map(int, found.groups()))
    elif re.search(r'TokText \d+ bytes? "', line) and re.search(r'"\s*\S', line):
        indents = pending
        starts_blank = bool(re.search(r'TokText \d+ bytes? "\s', line))
        break
if words and indents and not starts_blank:
    first = min(words, key=lambda wd: wd[1])
    middle = (first[1] + first[3]) / 2
    line = [wd for wd in words if wd[1] <= middle <= wd[3]]
    li, ri, fi, alignment = indents
    start, end = (left + li + fi) / 20, (w - right - ri) / 20
    x0, x1 = min(wd[0] for wd in line), max(wd[2] for wd in line)
    edge, where = {1: (x1, end), 2: ((x0 + x1) / 2, (start + end) / 2)}.get(alignment, (x0, start))
    if abs(edge - where) > 1:
        kind = {1: "right edge", 2: "middle"}.get(alignment, "left edge")
        problems.append(f"the first line's {kind} at {edge:.1f} pt, not at {where:.1f} (margins {left / 20}, {right / 20}; "
                        f"indents left {li / 20}, right {ri / 20}, first line {fi / 20}; alignment {alignment})")
print("; ".join(problems))
PY
  ) && [ -z "$result" ]; then pass; else fail "$name: $result"; fi
done

# The same document and date give the same bytes; another date another creation date.
"$tarn" pdf --date "$date" -o "$work/a.pdf" "$sample" && "$tarn" pdf --date "$date" -o "$work/b.pdf" "$sample"
cmp -s "$work/a.pdf" "$work/b.pdf" && pass || fail "two runs with one --date differ"
pdfinfo "$work/a.pdf" | grep -q "^CreationDate:.*May  6 .*2024" && pass || fail "the creation date is not the --date"
pdfinfo "$work/a.pdf" | grep -q "^Creator: *tarn " && pass || fail "the creator is not tarn"
pdfinfo "$work/a.pdf" | grep -q "^Title: *Field notes" && pass || fail "the title is not the first paragraph"

# tarn png: the width asked for, the page asked for, and a page past the last refused with no file.
"$tarn" png --width 400 -o "$work/p.png" "$sample" && python3 - "$work/p.png" <<'PY' && pass || fail "tarn png --width 400 is not 400 by 518"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
sys.exit(0 if data[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", data[16:24]) == (400, 518) else 1)
PY
"$tarn" png --page 2 -o "$work/p2.png" "$sample" && pass || fail "tarn png --page 2"
"$tarn" png --page 9 -o "$work/p9.png" "$sample" 2>"$work/errors"
[ $? = 1 ] && [ ! -e "$work/p9.png" ] && grep -q "there is no page 9: the document has 2 pages" "$work/errors" && pass ||
  fail "tarn png --page 9: $(cat "$work/errors")"
"$tarn" pdf --date 2024-02-30 -o "$work/bad.pdf" "$sample" 2>/dev/null
[ $? = 2 ] && [ ! -e "$work/bad.pdf" ] && pass || fail "--date 2024-02-30 is not refused as bad usage"

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
