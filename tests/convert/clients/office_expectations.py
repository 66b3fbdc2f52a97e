# SPDX-License-Identifier: MIT
"""What a DOCX or ODT of a document should show, from the NAME.json that
tarn_write_office_documents writes beside it (read from the token stream), in the terms the
client checks compare: paragraphs with their format, and their text character by character, each
with its character format."""

import json
import re

# Letter paper with one-inch margins: the page of a document that states none.
LETTER = {"width": 12240, "height": 15840, "top": 1440, "bottom": 1440, "left": 1440, "right": 1440}
LEADERS = {0: None, ord("."): "dot", ord("-"): "hyphen", ord("_"): "underscore", ord("="): "double"}


def load(path):
    with open(path, encoding="utf-8") as f:
        expected = json.load(f)
    if expected["page"] is None:
        expected["page"] = dict(LETTER)
    return expected


def tab_alignment(stop_type):
    """The stream's 1 is right, 2 centre, 3 decimal, anything else left."""
    return {1: "right", 2: "center", 3: "decimal"}.get(stop_type, "left")


def ordered_stops(paragraph):
    """The stops by position, empty slots dropped, the first of two at one place kept."""
    seen = {}
    for position, stop_type in paragraph["tabStops"]:
        if position != 0 and position not in seen:
            seen[position] = tab_alignment(stop_type)
    return sorted(seen.items())


def character_format(segment):
    return (segment["bold"], segment["italic"], segment["underline"], segment["strike"], segment["color"],
            segment["points"], segment["font"])


def allowed_in_xml(c):
    code = ord(c)
    return c in "\t\n\r" or (0x20 <= code <= 0x10FFFF and not 0xD800 <= code <= 0xDFFF and code not in (0xFFFE, 0xFFFF))


def characters(segments):
    """The text of the segments as (character, format) pairs, each code point XML forbids as
    U+FFFD, as the writers put it; tabs and line ends are markup in both formats and are left
    out of the comparison."""
    out = []
    for segment in segments:
        if segment.get("pageBreak"):
            continue
        for c in segment["text"]:
            if c not in "\t\n":
                out.append((c if allowed_in_xml(c) else "\ufffd", character_format(segment)))
    return out


def without_placeholders(pairs, left_out):
    """The pairs with the placeholders of objects left out removed: the writers put those in the
    text, the token stream has an object token there."""
    text = "".join(c for c, _ in pairs)
    drop = set()
    for name in set(left_out):
        for match in re.finditer(re.escape("[object " + name + "]"), text):
            drop.update(range(match.start(), match.end()))
    return [pair for k, pair in enumerate(pairs) if k not in drop]


def compare_characters(where, actual, expected, problems):
    actual_text = "".join(c for c, _ in actual)
    expected_text = "".join(c for c, _ in expected)
    if actual_text != expected_text:
        problems.append(f"{where}: text {actual_text!r}, the document has {expected_text!r}")
        return
    for k, ((c, got), (_, want)) in enumerate(zip(actual, expected)):
        if got != want:
            names = ("bold", "italic", "underline", "strike", "colour", "size", "font")
            differences = ", ".join(f"{n} {g!r} not {w!r}" for n, g, w in zip(names, got, want) if g != w)
            problems.append(f"{where}: character {k} {c!r}: {differences}")
            return


def report(path, problems, checked):
    if problems:
        for problem in problems[:20]:
            print(f"FAIL {path}: {problem}")
        return 1
    print(f"ok {path}: {checked}")
    return 0
