#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn html --objects DIR -o PAGE links each object from PAGE's folder, however DIR was given
# (relative to where the command runs, absolute, beside or above the page), so that every
# picture the page names is there; on standard output the link is DIR as given.
#   tests/cli/html_object_links.sh TARN MAKE_TEST_DOCUMENTS SAMPLE.wps
source "$(dirname "$0")/convert_test_setup.sh" "$1" "$3"
tarn=$(realpath "$tarn")
make_documents=$(realpath "$2")
cd "$work" || exit 1
"$make_documents" docs >/dev/null || { fail "the test documents"; finish; }
picture=$work/docs/picture-fe04.wps

# case | folder run in | --objects | -o | the link expected in the page
mkdir -p site/deep run
while IFS='|' read -r name folder objects page link; do
  (cd "$folder" && "$tarn" html --objects "${objects//WORK/$work}" -o "$page" "$picture") 2>run.err ||
    { fail "$name: exit $?: $(cat run.err)"; continue; }
  src=$(grep -o 'src="[^"]*"' "$folder/$page" | head -n 1)
  [ "$src" = "src=\"$link\"" ] || fail "$name: $src, expected src=\"$link\""
  target=$(dirname "$folder/$page")/$link
  head -c 8 "$target" 2>/dev/null | od -An -tx1 | grep -q '89 50 4e 47' || fail "$name: $link does not lead to the picture"
done <<'CASES'
beside the page|.|site/deep/pics|site/deep/p.html|pics/object-0.png
from another folder|.|pics|site/deep/p.html|../../pics/object-0.png
absolute|run|WORK/pics|../site/p.html|../pics/object-0.png
above the page|site/deep|../../pics|p.html|../../pics/object-0.png
CASES
"$tarn" html --objects pics "$picture" | grep -q 'src="pics/object-0.png"' || fail "standard output: the link is not DIR as given"

finish
