# SPDX-License-Identifier: MIT
"""Opens an ODT with Debian's odfpy and checks that its styles show what the token stream says:
each paragraph's alignment, indents, spacing, tab stops and page break, each character's bold,
italic, underline, strike-through, colour, size and font, the page layout's size and margins,
the master page's header and footer paragraphs the same way, and that the body's first paragraph
puts the pages under that master page.

    odt_client_check.py NAME.odt NAME.json"""

import sys

from odf import draw, style, text
from odf.namespaces import FONS, STYLENS, TEXTNS
from odf.opendocument import load

import office_expectations as ex

ALIGNMENTS = {0: "left", 1: "right", 2: "center", 3: "justify"}
ODF_TABS = {"left": "left", "right": "right", "center": "center", "decimal": "char"}
LEADER_STYLES = {None: None, "dot": "dotted", "hyphen": "dash", "underscore": "solid", "double": "solid"}


def length_twips(value):
    """An ODF length the writer gives in points ("12pt", "-1.25pt") in twips."""
    if value is None:
        return None
    assert value.endswith("pt"), value
    return round(float(value[:-2]) * 20)


class Styles:
    def __init__(self, document):
        self.by_name = {}
        for container in (document.automaticstyles, document.styles):
            for element in container.getElementsByType(style.Style):
                self.by_name[element.getAttribute("name")] = element
        self.page_layouts = {p.getAttribute("name"): p for p in document.automaticstyles.getElementsByType(style.PageLayout)}

    def properties(self, name, kind):
        element = self.by_name.get(name)
        if element is None:
            return {}
        found = element.getElementsByType(kind)
        return {k[1]: v for k, v in found[0].attributes.items()} if found else {}

    def tab_stops(self, name):
        element = self.by_name.get(name)
        if element is None:
            return []
        return [{k[1]: v for k, v in stop.attributes.items()} for stop in element.getElementsByType(style.TabStop)]


def span_format(properties):
    size = properties.get("font-size")
    return (properties.get("font-weight") == "bold", properties.get("font-style") == "italic",
            properties.get("text-underline-style", "none") != "none",
            properties.get("text-line-through-style", "none") != "none",
            properties["color"][1:].upper() if "color" in properties else None,
            0 if size is None else round(float(size[:-2])), properties.get("font-name"))


def paragraph_characters(paragraph, styles):
    """The paragraph's text as (character, format) pairs, the spans' styles applied; the text of
    fields and the pictures' descriptions are not text of the document."""
    out = []

    def walk(node, fmt):
        for child in node.childNodes:
            if child.nodeType == child.TEXT_NODE:
                out.extend((c, fmt) for c in str(child.data) if c not in "\t\n")
            elif child.qname == (TEXTNS, "span"):
                walk(child, span_format(styles.properties(child.getAttribute("stylename"), style.TextProperties)))
            elif child.qname == (TEXTNS, "s"):
                out.extend((" ", fmt) for _ in range(int(child.getAttribute("c") or 1)))
    walk(paragraph, span_format({}))
    return out


def expected_pieces(paragraphs):
    """The paragraphs as the ODT has them: one split at each page break that comes after content
    (the part after it breaks the page before it), and one with a page break before any content
    breaking the page before itself."""
    pieces = []
    for paragraph in paragraphs:
        piece = dict(paragraph, segments=[], breakBefore=False, split=False)
        for segment in paragraph["segments"]:
            if segment.get("pageBreak"):
                if segment["afterContent"]:
                    pieces.append(piece)
                    piece = dict(paragraph, segments=[], breakBefore=True, split=True)
                    pieces[-1]["split"] = True
                else:
                    piece["breakBefore"] = True
                continue
            piece["segments"].append(segment)
        pieces.append(piece)
    return pieces


def check_paragraph(where, paragraph, wanted, styles, left_out, problems):
    name = paragraph.getAttribute("stylename")
    props = styles.properties(name, style.ParagraphProperties)
    measures = {"left indent": (length_twips(props.get("margin-left")), wanted["left"]),
                "right indent": (length_twips(props.get("margin-right")), wanted["right"]),
                "first-line indent": (length_twips(props.get("text-indent")), wanted["firstLine"]),
                "space before": (length_twips(props.get("margin-top")), max(0, wanted["before"])),
                "space after": (length_twips(props.get("margin-bottom")), max(0, wanted["after"]))}
    for label, (got, want) in measures.items():
        if got != want:
            problems.append(f"{where}: {label} {got}, the document has {want}")
    want_alignment = ALIGNMENTS.get(wanted["alignment"])
    if props.get("text-align") != want_alignment:
        problems.append(f"{where}: alignment {props.get('text-align')}, the document has {want_alignment}")
    if (props.get("break-before") == "page") != wanted["breakBefore"]:
        problems.append(f"{where}: page break before {props.get('break-before')}, the document has {wanted['breakBefore']}")
    # ODF measures stops from the left indent; a stop left of it is left out.
    leader = LEADER_STYLES[ex.LEADERS.get(wanted["leader"])]
    got_stops = [(length_twips(s.get("position")), s.get("type", "left")) for s in styles.tab_stops(name)]
    want_stops = [(position - wanted["left"], ODF_TABS[alignment]) for position, alignment in ex.ordered_stops(wanted)
                  if position >= wanted["left"]]
    if got_stops != want_stops:
        problems.append(f"{where}: tab stops {got_stops}, the document has {want_stops}")
    elif not wanted["split"]:
        got_leaders = {s.get("leader-style") for s in styles.tab_stops(name)}
        if got_stops and got_leaders != {leader}:
            problems.append(f"{where}: tab leaders {got_leaders}, the document has {leader}")
    ex.compare_characters(where, ex.without_placeholders(paragraph_characters(paragraph, styles), left_out),
                          ex.characters(wanted["segments"]), problems)


def check_paragraphs(where, paragraphs, wanted, styles, left_out, problems):
    pieces = expected_pieces(wanted)
    if not wanted and len(paragraphs) == 1 and not paragraph_characters(paragraphs[0], styles):
        return
    if len(paragraphs) != len(pieces):
        problems.append(f"{where}: {len(paragraphs)} paragraphs, the document has {len(pieces)}")
        return
    for k, (paragraph, piece) in enumerate(zip(paragraphs, pieces)):
        check_paragraph(f"{where} paragraph {k}", paragraph, piece, styles, left_out, problems)


def main(odt_path, json_path):
    expected = ex.load(json_path)
    document = load(odt_path)
    styles = Styles(document)
    problems = []
    masters = document.masterstyles.getElementsByType(style.MasterPage)
    if len(masters) != 1:
        return ex.report(odt_path, [f"{len(masters)} master pages, not one"], "")
    master = masters[0]
    layout = styles.page_layouts.get(master.getAttribute("pagelayoutname"))
    page_props = {k[1]: v for k, v in layout.getElementsByType(style.PageLayoutProperties)[0].attributes.items()}
    for name, attribute in (("width", "page-width"), ("height", "page-height"), ("top", "margin-top"),
                            ("bottom", "margin-bottom"), ("left", "margin-left"), ("right", "margin-right")):
        if length_twips(page_props.get(attribute)) != expected["page"][name]:
            problems.append(f"page {name} {page_props.get(attribute)}, the document has {expected['page'][name]}")
    left_out = expected["leftOut"]
    body = [p for p in document.text.childNodes if getattr(p, "qname", None) == (TEXTNS, "p")]
    if body and styles.by_name[body[0].getAttribute("stylename")].getAttribute("masterpagename") != master.getAttribute("name"):
        problems.append("the first paragraph does not name the master page")
    wanted_main = expected["main"]
    # A text without paragraphs still has one, empty, as an ODT body must.
    if wanted_main or len(body) != 1:
        check_paragraphs("main text", body, wanted_main, styles, left_out, problems)
    for kind, name in ((style.Header, "header"), (style.Footer, "footer")):
        parts = master.getElementsByType(kind)
        if expected[name] is None:
            if parts:
                problems.append(f"a {name} the document does not have")
            continue
        if not parts:
            problems.append(f"no {name}, the document has one")
            continue
        paragraphs = [p for p in parts[0].childNodes if getattr(p, "qname", None) == (TEXTNS, "p")]
        check_paragraphs(name, paragraphs, expected[name], styles, left_out, problems)
    return ex.report(odt_path, problems, f"{len(body)} paragraphs as the document has them")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
