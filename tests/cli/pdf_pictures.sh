#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The pictures of a document holding a JPEG, a BMP and a GIF, each of one colour and 16 by 16
# pixels, in tarn pdf and tarn png: the PDF holds each as an image of its size (the JPEG as its
# own bytes), and the page image shows each picture's colour between the words around it.
# Skipped (77) without poppler-utils.
#   tests/cli/pdf_pictures.sh TARN MAKE_PAGE_DOCUMENTS SAMPLE.wps FIXTURES_DIR
set -uo pipefail
command -v pdftotext >/dev/null || { echo "poppler-utils is not installed (tools/install-deps): skipped"; exit 77; }
. "$(dirname "$0")/documents_under_test.bash"
document=$work/built/pictures-fe04.wps

"$tarn" pdf --date 2024-05-06 -o "$work/pictures.pdf" "$document" 2>"$work/errors" || fail "tarn pdf: $(cat "$work/errors")"
pdfimages -list "$work/pictures.pdf" 2>/dev/null | awk 'NR > 2 { print $1, $4, $5, $9 }' >"$work/images"
expected=$'1 16 16 jpeg\n1 16 16 image\n1 16 16 image'
[ "$(cat "$work/images")" = "$expected" ] && pass ||
  fail "the images (page width height encoding) are not the JPEG's, the BMP's and the GIF's: $(cat "$work/images")"

# On the page image (96 pixels to the inch), each picture's colour in the middle of the room
# between the word before it and the word after it, on their line.
"$tarn" png -o "$work/pictures.png" "$document" 2>"$work/errors" || fail "tarn png: $(cat "$work/errors")"
pdftotext -bbox "$work/pictures.pdf" "$work/bbox.html"
while read -r before after red green blue; do
  python3 - "$work" "$before" "$after" "$red" "$green" "$blue" <<'PY' && pass || fail "no $before picture of colour $red $green $blue between \"$before\" and \"$after\""
import re, struct, sys, zlib
work, before, after = sys.argv[1:4]
colour = tuple(map(int, sys.argv[4:7]))
data = open(f"{work}/pictures.png", "rb").read()
width, height, depth, kind = struct.unpack(">IIBB", data[16:26])
chunks, at = b"", 8
while at < len(data):
    length, name = struct.unpack(">I4s", data[at:at + 8])
    if name == b"IDAT":
        chunks += data[at + 8:at + 8 + length]
    at += 12 + length
raw = zlib.decompress(chunks)
channels = {2: 3, 6: 4}[kind]
stride = width * channels
rows, previous = [], bytearray(stride)
for y in range(height):
    kind_of_filter, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - channels] if i >= channels else 0
        b, c = previous[i], previous[i - channels] if i >= channels else 0
        if kind_of_filter == 1: line[i] = (line[i] + a) & 0xFF
        elif kind_of_filter == 2: line[i] = (line[i] + b) & 0xFF
        elif kind_of_filter == 3: line[i] = (line[i] + (a + b) // 2) & 0xFF
        elif kind_of_filter == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
    rows.append(line)
    previous = line
words = {m.group(5): tuple(map(float, m.groups()[:4])) for m in re.finditer(
    r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', open(f"{work}/bbox.html").read())}
scale = width / 612
left, right = words[before][2] * scale, words[after][0] * scale
bottom = words[before][3] * scale
x, y = int((left + right) / 2), int(bottom - 8)
pixel = tuple(rows[y][x * channels:x * channels + 3])
sys.exit(0 if all(abs(p - q) <= 8 for p, q in zip(pixel, colour)) else 1)
PY
done <<'PICTURES'
JPEG in 0 0 255
BMP in 255 0 0
GIF in 0 160 0
PICTURES

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
