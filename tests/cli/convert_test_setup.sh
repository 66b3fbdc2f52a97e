# SPDX-License-Identifier: MIT
# What the tests of tarn convert share, sourced after their own comment:
#   tarn, sample   the tool and a document, from the command line (TARN SAMPLE.wps)
#   work           a folder of their own, removed at the end (read bits restored first, for
#                  the tests that take them away), with expected.txt: tarn text of the sample
#   fail WHAT      counts a failure; finish ends with "all passed" or the failures' status
set -uo pipefail
tarn=$1
sample=$2
failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
finish() {
  [ "$failures" = 0 ] && echo "all passed"
  [ "$failures" = 0 ]
  exit
}

work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
"$tarn" text "$sample" >"$work/expected.txt" || fail "tarn text of the sample"
