# SPDX-License-Identifier: MIT
# What the package checks share, sourced from the project root:
#   source packaging/checks.sh NAME
# a scratch folder in $scratch, removed on exit; ok LABEL and fail LABEL [WHY] print "ok ..." and
# "FAIL ...: WHY" lines and count them; finish prints "NAME: N passed, M failed" and exits 1
# when anything failed.
check_name=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/$check_name.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
passes=0
failures=0

ok() { echo "ok $1"; passes=$((passes + 1)); }
fail() { echo "FAIL $1${2:+: $2}"; failures=$((failures + 1)); }
finish() {
  echo "$check_name: $passes passed, $failures failed"
  [ "$failures" = 0 ]
  exit
}
