# SPDX-License-Identifier: MIT
# Every output of the module equals the tool's, byte for byte, on the real files, the sample and
# the testkit's documents; and 8 Python threads converting at once give the same outputs.
import concurrent.futures
import subprocess
import tempfile

import pytest

import tarn
from conftest import REPOSITORY, TOOL, fixture_documents

FORMATS = [entry["name"] for entry in tarn.formats()]
# The tool's command of each format, and its arguments for a document.
COMMAND = {"text": "text", "html": "html", "rtf": "rtf", "md": "md", "docx": "docx", "odt": "odt"}


def named_documents(test_documents):
    return [REPOSITORY / "samples" / "sample.wps", *fixture_documents(), *test_documents]


@pytest.fixture(scope="module")
def documents(test_documents):
    return named_documents(test_documents)


def tool_output(document, fmt, *extra, data=None):
    """What the tool writes with -o into a file (a zip package is made the same into a file or
    a string, and differently into a pipe, which cannot seek); data: the document on its
    standard input instead."""
    with tempfile.TemporaryDirectory() as folder:
        output = f"{folder}/output"
        source = "-" if data is not None else str(document)
        subprocess.run([str(TOOL), COMMAND[fmt], *extra, "-o", output, source], input=data, check=True,
                       stderr=subprocess.DEVNULL)
        with open(output, "rb") as written:
            return written.read()


def test_every_format_is_the_tools(documents):
    assert set(FORMATS) == set(COMMAND), "a format of the table without its command here"
    differ = []
    for document in documents:
        opened = tarn.open(str(document))
        for fmt in FORMATS:
            if opened.to(fmt) != tool_output(document, fmt):
                differ.append((document.name, fmt))
    assert differ == []


def test_text_html_and_options_are_the_tools(documents):
    for document in documents:
        opened = tarn.open(document)
        assert opened.text.encode("utf-8") == tool_output(document, "text"), document.name
        assert opened.to("text", header=True, footer=True) == tool_output(document, "text", "--header", "--footer")
        assert opened.to("HTML", embed_objects=True) == tool_output(document, "html", "--embed-objects")
        assert opened._repr_html_().encode("utf-8") == tool_output(document, "html", "--embed-objects")


def test_bytes_give_what_standard_input_gives(documents):
    for document in documents:
        data = document.read_bytes()
        opened = tarn.open(data)
        for fmt in FORMATS:
            assert opened.to(fmt) == tool_output(None, fmt, data=data), (document.name, fmt)


@pytest.mark.parametrize("extension", [entry["extension"] for entry in tarn.formats()])
def test_save_takes_the_format_from_the_extension(tmp_path, extension):
    document = REPOSITORY / "samples" / "sample.wps"
    fmt = next(entry["name"] for entry in tarn.formats() if entry["extension"] == extension)
    target = tmp_path / ("saved" + extension.upper())
    tarn.open(document).save(target)
    assert target.read_bytes() == tool_output(document, fmt)
    assert [path.name for path in tmp_path.iterdir()] == [target.name]


def test_save_refuses_an_unknown_extension_and_leaves_nothing(tmp_path):
    with pytest.raises(ValueError, match="extension"):
        tarn.open(REPOSITORY / "samples" / "sample.wps").save(tmp_path / "letter.pdf")
    assert list(tmp_path.iterdir()) == []


def test_eight_threads_at_once_give_the_same_outputs(documents):
    jobs = [(document, fmt) for document in documents for fmt in FORMATS] * 2
    expected = {(document, fmt): tool_output(document, fmt) for document in documents for fmt in FORMATS}
    shared = {document: tarn.open(document) for document in documents}

    def convert(job):
        document, fmt = job
        # Half the jobs open their own document, half share one opened before.
        opened = shared[document] if hash(job) % 2 else tarn.open(document)
        return opened.to(fmt), [paragraph.text for paragraph in opened.paragraphs]

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(convert, jobs))
    for job, (output, paragraphs) in zip(jobs, results):
        assert output == expected[job], job
        assert paragraphs == [paragraph.text for paragraph in shared[job[0]].paragraphs]
