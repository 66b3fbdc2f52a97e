# SPDX-License-Identifier: MIT
# Files that cannot be read raise the tarn.Error of the tool's reason code, the code the tool's
# report gives for the same file; tarn.convert names, writes and reports as tarn convert does.
import json
import os
import subprocess

import pytest

import tarn
from conftest import REPOSITORY, TOOL

SAMPLE = (REPOSITORY / "samples" / "sample.wps").read_bytes()


def works_stream_entry(data):
    """Where the directory entry of the sample's document stream (MN0) begins."""
    return data.index("MN0".encode("utf-16-le") + b"\0\0")


def stream_start(data):
    """Where the document stream's first bytes lie in the file (the sample's stream is one piece
    of the mini stream)."""
    first = subprocess.run([str(TOOL), "cfb", "cat", str(REPOSITORY / "samples" / "sample.wps"), "MN0"],
                           stdout=subprocess.PIPE, check=True).stdout[:64]
    return data.index(first)


def renamed_stream(data):
    at = works_stream_entry(data)
    return data[:at] + "XN0".encode("utf-16-le") + data[at + 6:]


def overwritten_header(data):
    at = stream_start(data)
    return data[:at] + b"\x42" * 8 + data[at + 8:]


def shortened_stream(data):
    at = works_stream_entry(data) + 120  # the entry's stream size
    return data[:at] + (64).to_bytes(4, "little") + data[at + 4:]


# code, how the bad file is made in a folder (returns its path), the class raised.
CASES = [
    ("no-such-file", lambda folder: folder / "missing.wps", tarn.NoSuchFile),
    ("not-regular-file", lambda folder: (folder / "folder.wps").mkdir() or folder / "folder.wps", tarn.NotARegularFile),
    ("empty", lambda folder: write(folder / "empty.wps", b""), tarn.EmptyFile),
    ("not-compound", lambda folder: write(folder / "notes.wps", b"plain words, no document\n"), tarn.NotACompoundFile),
    ("damaged", lambda folder: write(folder / "cut.wps", SAMPLE[:1000]), tarn.DamagedCompoundFile),
    ("no-works-stream", lambda folder: write(folder / "other.wps", renamed_stream(SAMPLE)), tarn.NotAWorksDocument),
    ("unknown-header", lambda folder: write(folder / "header.wps", overwritten_header(SAMPLE)), tarn.UnknownHeader),
    ("truncated-stream", lambda folder: write(folder / "short.wps", shortened_stream(SAMPLE)), tarn.TruncatedStream),
]


def write(path, data):
    path.write_bytes(data)
    return path


@pytest.mark.parametrize("code,make,error", CASES, ids=[case[0] for case in CASES])
def test_each_reason_raises_its_error_with_the_tools_code(tmp_path, code, make, error):
    path = make(tmp_path)
    with pytest.raises(error) as raised:
        tarn.open(str(path))
    assert isinstance(raised.value, tarn.Error)
    assert (raised.value.code, raised.value.path) == (code, str(path))
    # A folder is a batch's set of documents, not a document that fails.
    rows = [] if path.is_dir() else tarn.convert([path], to="text", out=tmp_path / "out")
    assert path.is_dir() or [(row["status"], row["error_code"], row["error"]) for row in rows] == [("failed", code, str(raised.value).split(": ", 1)[1])]
    tool = subprocess.run([str(TOOL), "text", str(path)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    assert tool.stderr.decode() == f"tarn: {path}: {str(raised.value).split(': ', 1)[1]}\n"
    if path.is_file() and path.stat().st_size:
        with pytest.raises(error):
            tarn.open(path.read_bytes())


def test_every_code_of_the_tool_has_its_class():
    assert set(tarn._tarn.failure_codes()) <= set(tarn._CLASSES)


def without_times(rows):
    return sorted((json.dumps({key: value for key, value in row.items() if key != "seconds"}, sort_keys=True) for row in rows))


@pytest.mark.parametrize("fmt", [entry["name"] for entry in tarn.formats()])
def test_a_batch_is_the_tools(tmp_path, test_documents, fmt):
    archive = tmp_path / "archive"
    (archive / "inner").mkdir(parents=True)
    for index, path in enumerate(test_documents):
        (archive / ("inner" if index % 2 else "") / path.name).write_bytes(path.read_bytes())
    (archive / "broken.wps").write_bytes(b"not a document")
    rows = tarn.convert(archive, to=fmt, out=tmp_path / "python", jobs=4)
    os.chdir(tmp_path)
    tool = subprocess.run([str(TOOL), "convert", "-j", "4", "--to", fmt, "--out", "tool", "--report", "-", "archive"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    assert tool.returncode == 1
    tool_rows = [json.loads(line) for line in tool.stdout.decode().splitlines()]
    for row in tool_rows:
        if row["output"]:
            row["output"] = str(tmp_path / "python" / os.path.relpath(row["output"], "tool"))
        row["path"] = str(tmp_path / row["path"])
    assert without_times(rows) == without_times(tool_rows)
    assert len(rows) == len(test_documents) + 1
    for row in rows:
        if row["status"] == "ok":
            written = (tmp_path / "tool" / os.path.relpath(row["output"], tmp_path / "python")).read_bytes()
            assert open(row["output"], "rb").read() == written, row["path"]


def test_bad_batch_arguments_are_value_errors(tmp_path):
    with pytest.raises(ValueError, match="--to wants"):
        tarn.convert([REPOSITORY / "samples" / "sample.wps"], to="pdf", out=tmp_path)
    with pytest.raises(ValueError, match="--embed-objects goes with --to html"):
        tarn.convert([REPOSITORY / "samples" / "sample.wps"], to="text", out=tmp_path, embed_objects=True)
    assert list(tmp_path.iterdir()) == []
