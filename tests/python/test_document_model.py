# SPDX-License-Identifier: MIT
# What .paragraphs, .header, .footer, .page, .fonts and .objects read back from the testkit's
# documents, whose formats the testkit states (testkit/format_documents.h).
import pytest

import tarn
from conftest import REPOSITORY


def document(test_documents, name):
    return tarn.open(next(path for path in test_documents if path.name == name))


@pytest.mark.parametrize("name", ["formats-fe06.wps"])
def test_character_formats_come_back_run_by_run(test_documents, name):
    words = document(test_documents, name).paragraphs[1].runs
    formats = {run.text: (run.bold, run.italic, run.underline, run.strike, run.color) for run in words if run.text != ", "}
    assert formats["Bold"] == (True, False, False, False, None)
    assert formats["italic"] == (False, True, False, False, None)
    assert formats["underlined"] == (False, False, True, False, None)
    assert formats["struck"] == (False, False, False, True, None)
    assert formats["red"] == (False, False, False, False, "#FF0000")
    assert {(run.font, run.size) for run in words} == {("Times New Roman", 12)}


def test_paragraph_formats_and_tab_stops(test_documents):
    paragraphs = document(test_documents, "formats-fe06.wps").paragraphs
    title, tabbed, indented = paragraphs[0], paragraphs[2], paragraphs[3]
    assert (title.text, title.alignment, title.runs[0].font, title.runs[0].size, title.runs[0].bold) == \
        ("Formats", "center", "Arial", 16, True)
    assert [(stop.position, stop.alignment, stop.leader) for stop in tabbed.tab_stops] == [
        (2160, "left", "="), (4320, "center", "="), (6480, "right", "="), (7920, "decimal", "=")]
    assert (indented.left_indent, indented.right_indent, indented.first_line_indent,
            indented.space_before, indented.space_after) == (720, 360, 360, 120, 240)
    assert paragraphs[-1].text == "A line\nbreak, then a page break\fon page [page], dated [date]."


def test_header_footer_page_and_fonts(test_documents):
    opened = document(test_documents, "formats-fe06.wps")
    assert [(p.text, p.alignment, p.runs[0].italic) for p in opened.header] == [("Header [page]", "right", True)]
    assert [p.text for p in opened.footer] == ["Footer [date]"]
    assert opened.fonts == ("Times New Roman", "Arial", "Courier New")
    assert tarn.open(REPOSITORY / "samples" / "sample.wps").header is None


@pytest.mark.parametrize("name", ["landscape-a4-fe04.wps", "landscape-a4-fe06.wps"])
def test_the_page_size_and_margins(test_documents, name):
    page = document(test_documents, name).page
    assert (page.width, page.height, page.top, page.bottom, page.left, page.right) == (16838, 11906, 1000, 1300, 1500, 2100)
    assert page.landscape


def test_objects_carry_their_bytes_and_kind(test_documents):
    opened = document(test_documents, "picture-fe04.wps")
    kinds = [(item.kind, item.whole, item.data[:8]) for item in opened.objects]
    assert ("png", True, b"\x89PNG\r\n\x1a\n") in kinds
    assert any(kind == "binary" for kind, _, _ in kinds)
    placeholders = "".join(paragraph.text for paragraph in opened.paragraphs)
    for item in opened.objects:
        assert f"[object {item.name}]" in placeholders
