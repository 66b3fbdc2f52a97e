#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each shared library carries its name and version as one string that `strings` finds, so that a
# person can tell which build a file is.
#   tests/cli/version_strings.sh VERSION NAME=LIBRARY...
set -euo pipefail
version=$1
shift
passed=0 failed=0
for pair in "$@"; do
  name=${pair%%=*} lib=${pair#*=}
  # Counted, not grep -q: an early exit of grep would fail strings, and the pipe with it.
  found=$(strings "$lib" | grep -cxF "$name $version" || true)
  if [ "$found" -gt 0 ]; then
    passed=$((passed + 1))
  else
    echo "no \"$name $version\" in $lib"; failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
