# SPDX-License-Identifier: MIT
"""Opens a DOCX with Debian's python-docx and checks that it shows what the token stream says:
each paragraph's alignment, indents, spacing and tab stops, each character's bold, italic,
underline, strike-through, colour, size and font, the section's page size and margins, and the
header's and footer's paragraphs the same way.

    docx_client_check.py NAME.docx NAME.json"""

import sys

import docx
from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_TAB_ALIGNMENT, WD_TAB_LEADER

import office_expectations as ex

ALIGNMENTS = {1: WD_ALIGN_PARAGRAPH.RIGHT, 2: WD_ALIGN_PARAGRAPH.CENTER, 3: WD_ALIGN_PARAGRAPH.JUSTIFY}
TAB_ALIGNMENTS = {"left": WD_TAB_ALIGNMENT.LEFT, "right": WD_TAB_ALIGNMENT.RIGHT,
                  "center": WD_TAB_ALIGNMENT.CENTER, "decimal": WD_TAB_ALIGNMENT.DECIMAL}
# WordprocessingML has no double-line leader; the writer takes the heavy line for it.
TAB_LEADERS = {None: WD_TAB_LEADER.SPACES, "dot": WD_TAB_LEADER.DOTS, "hyphen": WD_TAB_LEADER.DASHES,
               "underscore": WD_TAB_LEADER.LINES, "double": WD_TAB_LEADER.HEAVY}


def twips(length):
    return 0 if length is None else length.twips


def run_format(run):
    font = run.font
    color = font.color.rgb if font.color.type is not None else None
    return (bool(font.bold), bool(font.italic), bool(font.underline), bool(font.strike),
            None if color is None else str(color), 0 if font.size is None else round(font.size.pt), font.name)


def check_paragraph(where, paragraph, wanted, left_out, problems):
    pf = paragraph.paragraph_format
    expected_alignment = ALIGNMENTS.get(wanted["alignment"])
    if pf.alignment != expected_alignment:
        problems.append(f"{where}: alignment {pf.alignment}, the document has {expected_alignment}")
    measures = {"left indent": (twips(pf.left_indent), wanted["left"]),
                "right indent": (twips(pf.right_indent), wanted["right"]),
                "first-line indent": (twips(pf.first_line_indent), wanted["firstLine"]),
                "space before": (twips(pf.space_before), max(0, wanted["before"])),
                "space after": (twips(pf.space_after), max(0, wanted["after"]))}
    for name, (got, want) in measures.items():
        if got != want:
            problems.append(f"{where}: {name} {got}, the document has {want}")
    leader = TAB_LEADERS[ex.LEADERS.get(wanted["leader"])]
    got_stops = [(twips(t.position), t.alignment, t.leader) for t in pf.tab_stops]
    want_stops = [(position, TAB_ALIGNMENTS[alignment], leader) for position, alignment in ex.ordered_stops(wanted)]
    if got_stops != want_stops:
        problems.append(f"{where}: tab stops {got_stops}, the document has {want_stops}")
    actual = [(c, run_format(run)) for run in paragraph.runs for c in run.text if c not in "\t\n"]
    ex.compare_characters(where, ex.without_placeholders(actual, left_out),
                          ex.characters(wanted["segments"]), problems)


def check_paragraphs(where, paragraphs, wanted, left_out, problems):
    # A header or footer part holds at least one paragraph, an empty one when the stream has none.
    if not wanted and len(paragraphs) == 1 and not paragraphs[0].text:
        return
    if len(paragraphs) != len(wanted):
        problems.append(f"{where}: {len(paragraphs)} paragraphs, the document has {len(wanted)}")
        return
    for k, (paragraph, want) in enumerate(zip(paragraphs, wanted)):
        check_paragraph(f"{where} paragraph {k}", paragraph, want, left_out, problems)


def main(docx_path, json_path):
    expected = ex.load(json_path)
    document = docx.Document(docx_path)
    problems = []
    section = document.sections[0]
    page = expected["page"]
    for name, got in (("width", section.page_width), ("height", section.page_height),
                      ("top", section.top_margin), ("bottom", section.bottom_margin),
                      ("left", section.left_margin), ("right", section.right_margin)):
        if twips(got) != page[name]:
            problems.append(f"page {name} {twips(got)}, the document has {page[name]}")
    left_out = expected["leftOut"]
    check_paragraphs("main text", document.paragraphs, expected["main"], left_out, problems)
    for part, name in ((section.header, "header"), (section.footer, "footer")):
        if expected[name] is None:
            if not part.is_linked_to_previous:
                problems.append(f"a {name} the document does not have")
            continue
        if part.is_linked_to_previous:
            problems.append(f"no {name}, the document has one")
            continue
        check_paragraphs(name, part.paragraphs, expected[name], left_out, problems)
    return ex.report(docx_path, problems, f"{len(document.paragraphs)} paragraphs as the document has them")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
