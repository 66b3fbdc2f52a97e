#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The web page's browser test: builds the page (tools/build-web, which installs what it needs:
# emscripten, Chromium, zlib's and minizip's source) and gives it, in headless Chromium, the
# sample, the real files of the fixtures folder and broken files made for the test
# (tests/web/page_test.py) and documents with damaged formatting (tarn_make_test_documents),
# and the testkit's document with every kind of tab stop, comparing with the tool of the native
# tree BUILD (default build/). With TARN_WEB_SCREENSHOTS=DIR it also saves the page's pictures
# at a desktop's and a phone's width there (docs/images/ holds them).
# Without the fixtures folder the real files are left out and the run says so, except in CI,
# where that fails. Ends with page_test.py's "N passed, M failed".
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/support/fixtures_required.sh
build=${1:-build}
tools/build-web
page=${TARN_WEB_BUILD:-build-web}/tarn.html
fixtures=$(sed -n 's/^TARN_SHARED_FIXTURES_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)
fixtures=${fixtures:-../shared/fixtures}
files=(samples/sample.wps)
if [ -d "$fixtures/works" ]; then
  # Every Works document, and compound files of other programs, which the page must refuse
  # with the tool's reason.
  files+=("$fixtures"/works/*.wps "$fixtures"/cfb/word-simple.doc "$fixtures"/cfb/sheet.xls)
elif fixtures_required; then
  echo "web: the fixtures folder $fixtures is missing" >&2
  exit 1
else
  echo "web: shared fixtures not found in $fixtures: only the sample and the broken files are given to the page"
fi
# Documents whose formatting the reader cannot load, whose text the page gives without it, as
# the tool does, and one whose text is damaged too, which it refuses with the tool's reason.
documents=$(mktemp -d)
trap 'rm -rf "$documents"' EXIT
"$build/bin/tarn_make_test_documents" --damaged-formatting "$documents"
files+=("$documents"/damaged-formatting-*.wps)
# Files of Works' neighbours, which the page names in words by their reason's code.
"$build/bin/tarn_make_test_documents" --neighbours "$documents/neighbours"
files+=("$documents"/neighbours/{works-spreadsheet.xlr,works-database.wdb,publisher.pub})
# Left, centre, right and decimal stops with leaders, which the frame's script lays out.
"$build/bin/tarn_make_test_documents" "$documents/formats" >/dev/null
files+=("$documents"/formats/formats-fe06.wps)
python3 tests/web/page_test.py --page "$page" --tarn "$build/bin/tarn" \
  ${TARN_WEB_SCREENSHOTS:+--screenshots "$TARN_WEB_SCREENSHOTS"} "${files[@]}"
