#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn thumbnail: the first page as a PNG fitting SIZE by SIZE, its longer side SIZE long, for a
# page upright and one on its side; the command line of packaging/tarn.thumbnailer run as a file
# manager runs it; bad usage and an unreadable input leave no file.
#   tests/cli/pdf_thumbnail.sh TARN MAKE_TEST_DOCUMENTS SAMPLE.wps FIXTURES_DIR THUMBNAILER
set -uo pipefail
. "$(dirname "$0")/documents_under_test.bash"
entry=$5
size_of() { python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(24)
print(*struct.unpack(">II", data[16:24]) if data[:8] == b"\x89PNG\r\n\x1a\n" else "not a PNG")
PY
}

# Document, size, the image's width and height.
while read -r document size width height; do
  rm -f "$work/thumb.png"
  "$tarn" thumbnail -s "$size" "$document" "$work/thumb.png" 2>"$work/errors" || fail "thumbnail -s $size $document: $(cat "$work/errors")"
  got=$(size_of "$work/thumb.png" 2>&1)
  [ "$got" = "$width $height" ] && pass || fail "thumbnail -s $size of $(basename "$document"): $got, not $width $height"
done <<SIZES
$sample 128 99 128
$sample 256 198 256
$work/built/landscape-a4-fe04.wps 128 128 91
SIZES

# The entry's Exec line with the file manager's %s, %i and %o.
grep -qx '\[Thumbnailer Entry\]' "$entry" && grep -qx 'MimeType=application/vnd.ms-works;' "$entry" && pass ||
  fail "the entry lacks its group or its MIME type"
line=$(sed -n 's/^Exec=//p' "$entry")
line=${line//%s/64}
line=${line//%i/$sample}
line=${line//%o/$work/entry.png}
read -ra words <<<"$line"
[ "${words[0]}" = tarn ] && "$tarn" "${words[@]:1}" && [ "$(size_of "$work/entry.png")" = "49 64" ] && pass ||
  fail "the entry's command line $line"

# No file after bad usage (exit 2) or an input that is no document (exit 1).
printf 'not a document' >"$work/text.wps"
while read -r code args; do
  rm -f "$work/none.png"
  # shellcheck disable=SC2086
  "$tarn" thumbnail ${args//@sample@/$sample} "$work/none.png" 2>/dev/null
  status=$?
  [ "$status" = "$code" ] && [ ! -e "$work/none.png" ] && pass || fail "thumbnail $args: exit $status, or a file left"
done <<CASES
2 @sample@
2 -s 0 @sample@
2 -s 10001 @sample@
1 -s 64 $work/text.wps
CASES

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
