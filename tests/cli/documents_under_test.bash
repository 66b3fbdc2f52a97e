# SPDX-License-Identifier: MIT
# Sourced by the CLI tests that run over every document: their arguments TARN MAKE_TEST_DOCUMENTS
# SAMPLE.wps FIXTURES_DIR, pass and fail counts, a temporary folder, and the documents: the
# sample, the builder's documents and the fixtures' Works files, in documents.
tarn=$1
make_documents=$2
sample=$3
fixtures=$4
failures=0
passes=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
pass() { passes=$((passes + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_documents" "$work/built" >/dev/null || fail "tarn_make_test_documents"
documents=("$sample" "$work"/built/*.wps)
for fixture in "$fixtures"/works/*.wps; do [ -f "$fixture" ] && documents+=("$fixture"); done
