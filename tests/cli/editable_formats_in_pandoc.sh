#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarn rtf and tarn md read back by a real client, Debian's pandoc: every output of the sample,
# the fixtures and the builder's documents must be read, and its plain text must be tarn text's
# modulo white space and placeholders (pandoc drops RTF fields and Markdown has none; it shows
# an embedded picture as [image]). The formatting must survive too: bold, italic, underline and
# strike-through through RTF; bold and italic through Markdown, with none of the text that looks
# like markup read as markup. Then tarn convert --to rtf and --to md over a folder. Skipped (77)
# without pandoc.
#   tests/cli/editable_formats_in_pandoc.sh TARN MAKE_TEST_DOCUMENTS SAMPLE.wps FIXTURES_DIR
set -uo pipefail
command -v pandoc >/dev/null || { echo "pandoc is not installed (tools/install-deps browser): skipped"; exit 77; }
. "$(dirname "$0")/documents_under_test.bash"

# The words of a text, its placeholders and thematic breaks dropped. For RTF, each character
# above U+FFFF is read by pandoc as its two surrogates, each a replacement character; Markdown
# writes a date field as the --date.
date=2024-05-06
words() {  # FORMAT < text
  python3 -c '
import re, sys
text = sys.stdin.buffer.read().decode("utf-8")
if sys.argv[1] == "rtf-reference":
    text = re.sub("[\U00010000-\U0010FFFF]", "\uFFFD\uFFFD", text)
if sys.argv[1] == "md-reference":
    text = text.replace("[date]", sys.argv[2])
# pandoc wraps its plain text, also between the words of a placeholder.
text = re.sub(r"\[(page|date|image|object\s+\d+)\]", " ", text)
text = "\n".join(line for line in text.split("\n") if not re.fullmatch(r"-{3,}", line.strip()))
print(" ".join(text.split()))' "$1" "$date"
}

for document in "${documents[@]}"; do
  name=$(basename "$document")
  "$tarn" text "$document" >"$work/text" 2>/dev/null || { fail "$name: tarn text"; continue; }
  for format in rtf md; do
    if ! "$tarn" "$format" --date "$date" -o "$work/out.$format" "$document" 2>"$work/errors"; then
      fail "$name: tarn $format: $(cat "$work/errors")"
      continue
    fi
    if [ "$format" = rtf ]; then
      reader=rtf
      reference=rtf-reference
    else
      reader=commonmark
      reference=md-reference
    fi
    # -strikeout: pandoc's plain text would mark struck text with ~~.
    if ! pandoc -f "$reader" -t plain-strikeout "$work/out.$format" -o "$work/plain" 2>"$work/errors"; then
      fail "$name: pandoc cannot read the $format: $(cat "$work/errors")"
      continue
    fi
    if [ "$(words "$reference" <"$work/text")" = "$(words pandoc <"$work/plain")" ]; then
      pass
    else
      fail "$name: pandoc's plain text of the $format is not tarn text's"
      diff <(words "$reference" <"$work/text" | tr ' ' '\n') <(words pandoc <"$work/plain" | tr ' ' '\n') | head -10
    fi
  done
done

# contains NAME FILE PATTERN...: every extended regular expression must match somewhere in FILE.
contains() {
  local name=$1 file=$2 pattern
  shift 2
  for pattern in "$@"; do
    if grep -Eq -- "$pattern" "$file"; then pass; else fail "$name: no match for $pattern"; fi
  done
}
# lacks NAME FILE PATTERN...: none may match.
lacks() {
  local name=$1 file=$2 pattern
  shift 2
  for pattern in "$@"; do
    if grep -Eq -- "$pattern" "$file"; then fail "$name: $pattern matches: $(grep -E -- "$pattern" "$file" | head -3)"; else pass; fi
  done
}

formats=$work/built/formats-fe06.wps
"$tarn" rtf "$formats" 2>/dev/null | pandoc -f rtf -t html >"$work/rtf.html"
contains "RTF formatting through pandoc" "$work/rtf.html" \
  '<strong>Formats</strong>' '<strong>Bold</strong>' '<em>italic</em>' '<u>underlined</u>' '<del>struck</del>' \
  '<strong>bold\.</strong>then'
"$tarn" rtf "$formats" >"$work/formats.rtf" 2>/dev/null
contains "RTF parts and properties" "$work/formats.rtf" '^\{\\rtf1\\ansi\\ansicpg1252' '\{\\header .*Header ' \
  '\{\\footer .*Footer ' '\\fldinst PAGE' '\\fldinst DATE' '\\paperw12240\\paperh15840' '\\tldot|\\tleq' '\\tqr' \
  '\\tqc' '\\tqdec' '\\cf1 red' '\\f2\\fs32\\b Formats'
# The picture pandoc finds is the object's bytes, as tarn object writes them.
picture=$work/built/picture-fe04.wps
"$tarn" rtf "$picture" 2>"$work/errors" | (cd "$work" && pandoc -f rtf -t html --wrap=none --extract-media=media) >"$work/picture.html"
contains "RTF picture through pandoc" "$work/picture.html" '<img src="media/[0-9a-f]+\.png"'
"$tarn" object "$picture" 0 >"$work/picture.png" 2>/dev/null
if [ "$(find "$work/media" -name '*.png' | wc -l)" = 1 ] && cmp -s "$(find "$work/media" -name '*.png')" "$work/picture.png"; then
  pass
else
  fail "RTF picture: pandoc's picture is not the object's bytes"
fi
contains "RTF object that is no picture" "$work/errors" 'object 1 is not a PNG or JPEG picture'

"$tarn" md "$formats" | pandoc -f commonmark -t html >"$work/md.html"
contains "Markdown formatting through pandoc" "$work/md.html" '<strong>Formats</strong>' '<strong>Bold</strong>' \
  '<em>italic</em>' '<strong>bold\.</strong>then' '\*stars\* and _underscores_, #hash, `ticks`, ~tildes~ and \|bars\|' \
  '\[a link\]\(target\) &lt;b&gt;tag&lt;/b&gt; &amp; \\backslash \{braces\}' '\$dollars\$' '<p>1\. not a list<br />' \
  '^2\) nor this</p>' '<p>- not a bullet</p>' '<p>\+ not either</p>|<p>\+ nor this</p>' '<p># not a heading</p>' \
  '<p>&gt; not a quote</p>' '<p>    four spaces, not code</p>' '<p>===</p>' '^<hr />$'
lacks "Markdown text read as markup" "$work/md.html" '<(h[1-6]|ol|ul|li|blockquote|pre|code|a|b|table)[ >]' \
  '<u>' '<del>'
if [ "$(grep -c '<hr />' "$work/md.html")" = 1 ]; then pass; else fail "Markdown: one thematic break per page break"; fi

# tarn convert over a folder: an .rtf and an .md per document, the bytes tarn rtf and tarn md
# write, a report line for each.
mkdir -p "$work/folder"
cp "$sample" "$work/built/formats-fe06.wps" "$work/built/two-byte-text.wps" "$work/folder/"
for format in rtf md; do
  if ! "$tarn" convert --to "$format" --out "$work/converted-$format" --report "$work/report-$format.jsonl" \
      "$work/folder" 2>"$work/errors"; then
    fail "tarn convert --to $format: $(cat "$work/errors")"
    continue
  fi
  for document in "$work"/folder/*.wps; do
    base=$(basename "$document" .wps)
    output="$work/converted-$format/folder/$base.$format"
    if [ -f "$output" ] && cmp -s "$output" <("$tarn" "$format" "$document" 2>/dev/null); then
      pass
    else
      fail "tarn convert --to $format: $output is not what tarn $format writes"
    fi
  done
  if [ "$(grep -c '"status":"ok"' "$work/report-$format.jsonl")" = 3 ]; then pass; else fail "tarn convert --to $format: report"; fi
  if ls -A "$work/converted-$format/folder" | grep -qv "\.$format\$"; then
    fail "tarn convert --to $format: files that are no output: $(ls -A "$work/converted-$format/folder")"
  else
    pass
  fi
done

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
