#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The DOCX and ODT of every document we have, opened by other programs: the sample, the real
# files of the fixture folder, the documents of tarn_make_test_documents and the builder's
# documents. For each one:
#   - unzip -t finds the zip whole, and xmllint --noout every XML part well-formed; the ODT's
#     first member is mimetype, stored;
#   - Debian's pandoc reads both, and its plain text is tarn text's, white space and the
#     placeholders of fields and objects aside (plain-strikeout: pandoc's plain text would mark
#     struck-through text with ~~, which is no text of the document);
#   - python-docx and odfpy find the formatting the token stream gives (docx_client_check.py,
#     odt_client_check.py).
# Each package is checked twice: as written to a stream that seeks (the main text's member's
# header written again at its end) and as tarn writes it into a pipe (that member's sizes in a
# data descriptor after it).
#   office_clients.sh BIN_DIR SOURCE_DIR FIXTURES_DIR
# Prints "ok ..." and "FAIL ..." lines; exits 77 (skipped) when a client is not installed
# (tools/install-deps installs them).
set -uo pipefail
bin=$1
source_dir=$2
fixtures=$3
here=$source_dir/tests/convert/clients

. "$source_dir/tests/convert/clients/clients_present.sh"
require_clients pandoc xmllint unzip

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL $*"
  failed=$((failed + 1))
}

"$bin/tarn_make_test_documents" "$work/made" || fail "tarn_make_test_documents"
"$bin/tarn_write_office_documents" --built "$work/built" || fail "tarn_write_office_documents --built"
documents=("$source_dir/samples/sample.wps" "$work"/made/*.wps "$work"/built/*.wps)
if [ -d "$fixtures/works" ]; then
  documents+=("$fixtures"/works/*.wps)
else
  echo "note: no fixture folder at $fixtures; the fixtures are not converted"
fi

# Text to compare: the placeholders of fields and objects dropped (a client shows a field's
# result or nothing, an object's picture or its description, a picture without one as "[]"),
# then all white space.
comparable() {
  sed -E 's/\[(page|date|object [^]]*)\]//g; s/\[\]//g' | tr -d ' \t\n\r\f\v'
}

for document in "${documents[@]}"; do
  name=$(basename "$document")
  out=$work/out/$(basename "$(dirname "$document")")
  if ! "$bin/tarn_write_office_documents" "$out" "$document" 2>"$work/stderr"; then
    fail "$name: not written: $(cat "$work/stderr")"
    continue
  fi
  "$bin/tarn" text "$document" >"$work/text" 2>/dev/null || fail "$name: tarn text failed"
  for format in docx odt; do
    "$bin/tarn" "$format" "$document" -o - 2>/dev/null | cat >"$out/$name.piped.$format" ||
      fail "$name: tarn $format into a pipe failed"
    # Standard output opened for appending (>>) can seek but writes only at its end: the
    # package must come out whole there too.
    : >"$out/$name.appended.$format"
    "$bin/tarn" "$format" "$document" -o - 2>/dev/null >>"$out/$name.appended.$format" ||
      fail "$name: tarn $format appended to a file failed"
  done
  for package in "$out/$name".{,piped.,appended.}{docx,odt}; do
    format=${package##*.}
    label=${package#"$out/"}
    if ! unzip -tq "$package" >"$work/unzip" 2>&1; then
      fail "$label: unzip -t: $(cat "$work/unzip")"
      continue
    fi
    bad_parts=""
    while IFS= read -r member; do
      case "$member" in
        *.xml | *.rels) ;;
        *) continue ;;
      esac
      # unzip reads brackets in a member name as a pattern.
      pattern=$(printf '%s' "$member" | sed 's/[][*?]/\\&/g')
      unzip -p "$package" "$pattern" | xmllint --noout - 2>/dev/null || bad_parts+=" $member"
    done < <(unzip -Z1 "$package")
    [ -z "$bad_parts" ] || fail "$label: not well-formed:$bad_parts"
    if [ "$format" = odt ]; then
      first=$(unzip -Z1 "$package" | head -n 1)
      method=$(unzip -Zv "$package" mimetype | sed -n 's/^ *compression method: *//p')
      [ "$first" = mimetype ] && [ "$method" = none\ \(stored\) ] || fail "$label: mimetype is not first and stored"
    fi
    if ! pandoc -f "$format" -t plain-strikeout --wrap=none "$package" >"$work/pandoc" 2>"$work/stderr"; then
      fail "$label: pandoc cannot read it: $(cat "$work/stderr")"
      continue
    fi
    if [ "$(comparable <"$work/pandoc")" != "$(comparable <"$work/text")" ]; then
      fail "$label: pandoc's text is not tarn text's"
      diff <(comparable <"$work/text" | fold -w 60) <(comparable <"$work/pandoc" | fold -w 60) | head -n 6
    else
      echo "ok $label: pandoc's text is tarn text's"
    fi
  done
  for kind in "" piped.; do
    (cd "$here" && "$python" docx_client_check.py "$out/$name.${kind}docx" "$out/$name.json") || failed=$((failed + 1))
    (cd "$here" && "$python" odt_client_check.py "$out/$name.${kind}odt" "$out/$name.json") || failed=$((failed + 1))
  done
done

echo "${#documents[@]} documents, $failed failed"
[ "$failed" = 0 ]
