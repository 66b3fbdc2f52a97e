#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The reader's trace line ("bOpen[1]", written to standard error by its object seek callback)
# never reaches the user bare: tarn shows it only with -v, labelled with its document, also with
# tarn convert -j 4 reading many documents with objects at once, each document's lines under its
# own name and every other message whole.
#   tests/cli/reader_trace_lines.sh TARN MAKE_TEST_DOCUMENTS SAMPLE.wps
source "$(dirname "$0")/convert_test_setup.sh" "$1" "$3"
make_documents=$2
cd "$work" || exit 1
"$make_documents" made >/dev/null || fail "the test documents"
picture=made/picture-fe04.wps
mkdir archive
for i in $(seq 1 40); do cp "$picture" "archive/picture-$i.wps"; cp "$sample" "archive/plain-$i.wps"; done
echo "not a document" >archive/broken.wps
# The lines a document with objects gives when read alone: the count each must keep in a batch.
per_document=$("$tarn" -v html --embed-objects "$picture" 2>&1 >/dev/null | grep -c ': reader trace: ')
[ "$per_document" -gt 0 ] || fail "the picture document gives no trace line with -v"

# the words | whether trace lines are shown | the lines stderr may have besides them (a grep -E)
while IFS='|' read -r words shown others; do
  rm -rf out
  read -ra argv <<<"$words"
  "$tarn" "${argv[@]}" >stdout.txt 2>stderr.txt
  grep -q '^bOpen' stderr.txt && fail "tarn $words: a bare trace line: $(grep -m1 '^bOpen' stderr.txt)"
  traced=$(grep -c ': reader trace: ' stderr.txt)
  if [ "$shown" = yes ]; then
    [ "$traced" -gt 0 ] || fail "tarn $words: no trace line"
    grep -v ': reader trace: bOpen\[[0-9a-f]*\]$' stderr.txt | grep -vqE "$others" &&
      fail "tarn $words: a message cut or mixed: $(grep -v ': reader trace: ' stderr.txt | grep -vE "$others" | head -2)"
  else
    [ "$traced" = 0 ] || fail "tarn $words: trace lines without -v"
    grep -vqE "$others" stderr.txt && fail "tarn $words: other lines: $(grep -vE "$others" stderr.txt | head -2)"
  fi
done <<CASES
html --embed-objects $picture|no|^$
-v html --embed-objects $picture|yes|^$
--verbose object $picture 0|yes|^$
dump $picture|no|^$
convert -j 4 -t html --embed-objects -o out archive|no|^tarn: archive/broken.wps: not a compound file$|^tarn convert: 81 documents, 80 converted, 1 failed
convert -j 4 --quiet -t html --embed-objects -o out archive|no|^tarn: archive/broken.wps: not a compound file$
convert -v -j 4 -t html --embed-objects -o out archive|yes|^tarn: archive/broken.wps: not a compound file$|^tarn convert: 81 documents, 80 converted, 1 failed
-v convert -j 4 --quiet -t docx -o out archive|yes|^tarn: archive/broken.wps: not a compound file$
CASES

# With -j 4, each document's lines under its own name, as many as it gives alone; the documents
# without objects have none.
rm -rf out
"$tarn" convert -v -j 4 -t html --embed-objects -o out archive 2>stderr.txt
for i in $(seq 1 40); do
  n=$(grep -c "^tarn: archive/picture-$i.wps: reader trace: bOpen\[1\]$" stderr.txt)
  [ "$n" = "$per_document" ] || fail "archive/picture-$i.wps has $n trace lines in the batch, $per_document alone"
done
grep -q '^tarn: archive/plain-[0-9]*.wps: reader trace' stderr.txt && fail "a document without objects has trace lines"
finish
