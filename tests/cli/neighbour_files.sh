#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Files of Works' neighbours given to tarn as a user gives them: a Works spreadsheet, a Works
# database and Publisher files named by what they are in the one line "tarn: FILE: ...", a
# guess with a question mark where only one weak sign is there, broken CompObj streams costing
# nothing, and real Word and Excel files named as before; in tarn convert's report, each with
# its code.
#   tests/cli/neighbour_files.sh TARN MAKE_TEST_DOCUMENTS SAMPLE.wps FIXTURES
source "$(dirname "$0")/convert_test_setup.sh" "$1" "$3"
make_documents=$2
fixtures=$4
. "$(dirname "$0")/../support/fixtures_required.sh"
cd "$work" || exit 1
"$make_documents" --neighbours made >/dev/null || fail "the neighbour files"
spreadsheet="a Works spreadsheet, not a word-processor document: tarn reads Works word-processor documents only"
publisher="a Publisher file, not a Works document: tarn reads Works word-processor documents only"
excel='compound file without a Works document stream (it holds Workbook, \x01CompObj: an Excel workbook?)'

# the file | its code | what tarn says of it after "tarn: FILE: "
cases="made/works-spreadsheet.xlr|works-spreadsheet|$spreadsheet
made/works-database.wdb|works-database|a Works database, not a word-processor document: tarn reads Works word-processor documents only
made/publisher.pub|publisher-file|$publisher
made/publisher-without-compobj.pub|publisher-file|$publisher
made/publisher-by-compobj.pub|publisher-file|$publisher
made/publisher-contents-only.pub|unknown-header|unknown document header e8 ac 2c 00 05 00 01 00 (a Publisher file?)
made/compobj-cut-in-its-user-type.xlr|no-works-stream|$excel
made/compobj-user-type-past-its-end.xlr|no-works-stream|$excel
made/compobj-progid-past-its-end.xlr|works-spreadsheet|$spreadsheet"
if [ -d "$fixtures/cfb" ]; then
  cp "$fixtures/cfb/sheet.xls" "$fixtures/cfb/word-simple.doc" .
  cases+="
sheet.xls|no-works-stream|compound file without a Works document stream (it holds Workbook, \\x01CompObj, \\x01Ole, \\x02OlePres000, \\x05DocumentSummaryInformation, \\x05SummaryInformation: an Excel workbook?)
word-simple.doc|no-works-stream|compound file without a Works document stream (it holds 1Table, Data, WordDocument, \\x01CompObj, \\x05DocumentSummaryInformation, \\x05SummaryInformation: a Word document?)"
elif fixtures_required; then
  fail "the fixtures folder $fixtures is missing"
fi

while IFS='|' read -r file code reason; do
  "$tarn" text "$file" >text.out 2>text.err
  status=$?
  [ "$status" = 1 ] && [ ! -s text.out ] && [ "$(cat text.err)" = "tarn: $file: $reason" ] ||
    fail "tarn text $file: exit $status, said: $(cat text.err)"
  rm -rf out
  "$tarn" convert -t text -o out --report report.jsonl "$file" 2>/dev/null
  grep -qF "\"error_code\":\"$code\"" report.jsonl || fail "tarn convert $file: not $code in $(cat report.jsonl)"
  [ -z "$(ls -A out 2>/dev/null)" ] || fail "tarn convert $file left $(ls out)"
done <<<"$cases"
finish
