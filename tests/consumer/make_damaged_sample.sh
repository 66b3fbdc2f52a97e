#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A copy of a Works document with the two bytes that name its variant zeroed: still a compound
# file, no longer a Works document, for the hosts to name the reader's reason for it.
#   tests/consumer/make_damaged_sample.sh TARN DOCUMENT OUT
set -euo pipefail
tarn=$1 document=$2 out=$3
start=$("$tarn" cfb cat "$document" MN0 | head -c 64 | od -An -v -tx1 | tr -d ' \n')
python3 - "$document" "$start" "$out" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
start = bytes.fromhex(sys.argv[2])
at = data.find(start)
assert at >= 0 and data.find(start, at + 1) < 0, "the document stream's start is not found once"
data[at:at + 2] = b'\0\0'
open(sys.argv[3], 'wb').write(data)
PY
