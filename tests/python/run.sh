#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python module's tests (tests/python) with Debian's Python and its pytest, against the build
# tree BUILD (default build/): tests/python/run.sh [BUILD]. Ends with the line tools/run-tests
# counts, "python: N passed, M failed".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
if [ ! -f "$build/python/tarn/__init__.py" ]; then
  echo "python: the build has no Python module (pybind11-dev missing? tools/install-deps)"
  echo "python: 0 passed, 1 failed"
  exit 1
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
TARN_BUILD_DIR=$build /usr/bin/python3 -m pytest -p no:cacheprovider -q "$here" 2>&1 | tee "$log"
code=${PIPESTATUS[0]}
summary=$(tail -n 1 "$log")
passed=$(grep -oE '[0-9]+ passed' <<<"$summary" | grep -oE '[0-9]+' || echo 0)
failed=$(grep -oE '[0-9]+ (failed|errors?)' <<<"$summary" | awk '{ s += $1 } END { print s + 0 }')
if [ "$code" != 0 ] && [ "$failed" = 0 ]; then failed=1; fi
echo "python: ${passed:-0} passed, $failed failed"
exit "$code"
