#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The page of documents as other programs read it from every output (page_layout_check.py): the
# real Works file of the fixture folder, a Letter page with 1.25-inch sides and 1-inch top and
# bottom as Works shows it, and the builder's A4 landscape page with four different margins, once
# in FE04 header words and once in an FE06 page-setup block.
#   page_layouts.sh BIN_DIR SOURCE_DIR FIXTURES_DIR
# Exits 77 (skipped) when a client is not installed (tools/install-deps installs them).
set -uo pipefail
bin=$1
source_dir=$2
fixtures=$3
. "$source_dir/tests/support/fixtures_required.sh"

. "$source_dir/tests/convert/clients/clients_present.sh"
require_clients pdfinfo pdftotext

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/tarn_make_test_documents" "$work" || { echo "FAIL tarn_make_test_documents"; exit 1; }
check="$python $source_dir/tests/convert/clients/page_layout_check.py $bin/tarn"
status=0
# A4 on its side: 16838 by 11906 twips; margins left 1500, top 1000, right 2100, bottom 1300.
for variant in fe04 fe06; do
  $check "$work/landscape-a4-$variant.wps" 16838 11906 1500 1000 2100 1300 --flush-right || status=1
done
real=$fixtures/works/fe06-header-footer.wps
if [ -f "$real" ]; then
  $check "$real" 12240 15840 1800 1440 1800 1440 || status=1
elif fixtures_required; then
  echo "FAIL the real file $real is missing"
  status=1
else
  echo "shared fixtures not found: $real is not checked"
fi
exit $status
