# SPDX-License-Identifier: MIT
"""Microsoft Works word-processor documents read from Python.

    import tarn
    document = tarn.open("letter.wps")
    document.text                  # the plain text, as `tarn text` writes it
    document.paragraphs[0].runs    # the runs of text with their formatting
    document.save("letter.docx")   # every format of the tool, named by the extension
    tarn.convert(["archive"], to="html", out="pages")  # a batch, as `tarn convert` does it

Every reading releases the GIL, so threads convert at once. A file that cannot be read raises the
subclass of tarn.Error for the tool's reason code (tarn.NotAWorksDocument, tarn.DamagedDocument,
...), with the code, the path and the tool's sentence.
"""
from __future__ import annotations

import json
import os
import tempfile
from dataclasses import dataclass
from typing import Iterable, Optional, Sequence, Tuple, Union

from . import _tarn

__all__ = [
    "open", "convert", "formats", "Document", "Paragraph", "Run", "TabStop", "Page", "EmbeddedObject",
    "Error",
]

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class Error(Exception):
    """A document (or a file of a batch) that cannot be read: `code` is the tool's reason code
    (`tarn convert`'s error_code), `path` the file's path (None for bytes), the message the
    tool's sentence."""

    code: str = "other"

    def __init__(self, message: str, code: Optional[str] = None, path: Optional[str] = None):
        super().__init__(message)
        if code is not None:
            self.code = code
        self.path = path

    def __str__(self) -> str:
        message = super().__str__()
        return f"{self.path}: {message}" if self.path else message


# One class for each reason code of the tool (host/failure_reasons.h), in its order.
_CLASSES = {
    "no-such-file": "NoSuchFile",
    "not-regular-file": "NotARegularFile",
    "io-error": "FileReadError",
    "empty": "EmptyFile",
    "not-compound": "NotACompoundFile",
    "damaged": "DamagedCompoundFile",
    "no-works-stream": "NotAWorksDocument",
    "works-spreadsheet": "WorksSpreadsheet",
    "works-database": "WorksDatabase",
    "publisher-file": "PublisherFile",
    "unknown-header": "UnknownHeader",
    "truncated-stream": "TruncatedStream",
    "damaged-document": "DamagedDocument",
    "no-text": "NoText",
    "incomplete": "IncompleteConversion",
    "malformed-tokens": "MalformedTokens",
    "unreadable": "UnreadableDocument",
    "out-of-memory": "OutOfMemory",
    "no-storage-library": "NoStorageLibrary",
    "internal": "InternalError",
    "unlistable-folder": "UnlistableFolder",
    "unreadable-entry": "UnreadableEntry",
    "dangling-link": "DanglingLink",
    "link-loop": "LinkLoop",
    "unreadable-list": "UnreadableList",
    "other": "OtherError",
}
_ERRORS = {}
for _code, _name in _CLASSES.items():
    _ERRORS[_code] = type(_name, (Error,), {"code": _code, "__module__": __name__,
                                            "__doc__": f"The tool's reason code {_code!r}."})
    globals()[_name] = _ERRORS[_code]
    __all__.append(_name)
del _code, _name


def _error_for(code: str, message: str, path: bytes) -> Error:
    """The exception for a failure of the native module (failure_exceptions.cpp raises it)."""
    return _ERRORS.get(code, _ERRORS["other"])(message, code, os.fsdecode(path) if path else None)


@dataclass(frozen=True)
class Run:
    """Characters of one format: tabs, breaks and fields as plain text has them ("\\t", "\\n",
    "\\f", "[page]", "[date]", "[object N]"). size in points; color "#RRGGBB"; None: not given."""
    text: str
    font: Optional[str]
    size: Optional[int]
    color: Optional[str]
    bold: bool
    italic: bool
    underline: bool
    strike: bool


@dataclass(frozen=True)
class TabStop:
    """position in twips (1/1440 inch) from the left indent's edge; alignment "left", "right",
    "center" or "decimal"; leader ".", "-", "_", "=" or None."""
    position: int
    alignment: str
    leader: Optional[str]


@dataclass(frozen=True)
class Paragraph:
    """A paragraph: its runs, alignment ("left", "right", "center", "justify"), indents and spacing
    in twips (first_line_indent relative to the left one), tab stops in order of position."""
    runs: Tuple["Run", ...]
    alignment: str
    left_indent: int
    right_indent: int
    first_line_indent: int
    space_before: int
    space_after: int
    tab_stops: Tuple[TabStop, ...]

    @property
    def text(self) -> str:
        return "".join(run.text for run in self.runs)


@dataclass(frozen=True)
class Page:
    """The page's size and margins in twips (a Letter page with 1-inch margins when the document
    gives none that can be one, as the converters have it)."""
    width: int
    height: int
    top: int
    bottom: int
    left: int
    right: int

    @property
    def landscape(self) -> bool:
        return self.width > self.height


@dataclass(frozen=True)
class EmbeddedObject:
    """An embedded object: its stream name, its bytes (empty when it could not be read whole or
    was left out for its size) and kind, "png", "jpeg", "gif", "bmp" or "binary"."""
    name: str
    data: bytes
    kind: str
    whole: bool


_KINDS = {"image/png": "png", "image/jpeg": "jpeg", "image/gif": "gif", "image/bmp": "bmp"}


def _paragraphs(entries) -> tuple:
    return tuple(Paragraph(runs=tuple(Run(**run) for run in entry.pop("runs")),
                           tab_stops=tuple(TabStop(**stop) for stop in entry.pop("tab_stops")), **entry)
                 for entry in entries)


def formats() -> list:
    """The formats, as the tool offers them: dicts of name, aliases, extension, media_type and
    package (a zip package: DOCX, ODT)."""
    return _tarn.formats()


def _format_for_path(path: PathLike) -> str:
    extension = os.path.splitext(os.fsdecode(path))[1].lower()
    for entry in _tarn.formats():
        if entry["extension"] == extension:
            return entry["name"]
    names = ", ".join(entry["extension"] for entry in _tarn.formats())
    raise ValueError(f"no format has the extension {extension or '(none)'!r}: give fmt ({names})")


class Document:
    """A document opened with tarn.open. The paragraphs and the rest are read once, on first use;
    each output is made from the file when asked for, as the tool makes it."""

    def __init__(self, native):
        self._native = native
        self._model = None

    def _read(self) -> dict:
        if self._model is None:
            model = self._native.model()
            model["paragraphs"] = _paragraphs(model["paragraphs"])
            for part in ("header", "footer"):
                if model[part] is not None:
                    model[part] = _paragraphs(model[part])
            model["page"] = Page(**model["page"])
            model["objects"] = tuple(EmbeddedObject(name=entry["name"], data=entry["data"], whole=entry["whole"],
                                                    kind=_KINDS.get(entry["media_type"], "binary"))
                                     for entry in model["objects"])
            model["fonts"] = tuple(model["fonts"])
            self._model = model
        return self._model

    @property
    def path(self) -> Optional[str]:
        return None if self._native.from_bytes else os.fsdecode(self._native.name)

    @property
    def text(self) -> str:
        """The main text, as `tarn text` writes it."""
        return self.to("text").decode("utf-8")

    @property
    def paragraphs(self) -> Tuple[Paragraph, ...]:
        return self._read()["paragraphs"]

    @property
    def header(self) -> Optional[Tuple[Paragraph, ...]]:
        """The header's paragraphs; None when the document has none."""
        return self._read()["header"]

    @property
    def footer(self) -> Optional[Tuple[Paragraph, ...]]:
        return self._read()["footer"]

    @property
    def page(self) -> Page:
        return self._read()["page"]

    @property
    def fonts(self) -> Tuple[str, ...]:
        """The face names of the document's fonts, in the order it registers them."""
        return self._read()["fonts"]

    @property
    def objects(self) -> Tuple[EmbeddedObject, ...]:
        return self._read()["objects"]

    @property
    def warnings(self) -> list:
        """What the text loses on the way, as `tarn text` warns of it (damaged formatting
        dropped, text the header does not count)."""
        return self._native.warnings()

    def to(self, fmt: str, *, header: bool = False, footer: bool = False, embed_objects: bool = False,
           strict: bool = False) -> bytes:
        """The document in a format (a name or alias `tarn convert --to` takes, in any case), byte
        for byte what the tool's command of the format writes. header and footer go with text;
        embed_objects with html."""
        return self._native.render(fmt, header=header, footer=footer, embed_objects=embed_objects, strict=strict)

    def save(self, path: PathLike, fmt: Optional[str] = None, **options) -> None:
        """Writes the document to path, whole or not at all: the format from path's extension
        unless fmt names it."""
        data = self.to(fmt or _format_for_path(path), **options)
        folder = os.path.dirname(os.fspath(path)) or "."
        descriptor, partial = tempfile.mkstemp(dir=folder, prefix=".tarn-", suffix=".partial")
        try:
            with os.fdopen(descriptor, "wb") as out:
                out.write(data)
            os.replace(partial, path)
        except BaseException:
            os.unlink(partial)
            raise

    def _repr_html_(self) -> str:
        """The HTML page, objects in it, for a notebook's cell."""
        return self.to("html", embed_objects=True).decode("utf-8")

    def __repr__(self) -> str:
        where = self.path if self.path is not None else "bytes"
        return f"<tarn.Document {where}>"


def open(source: Union[str, "os.PathLike[str]", bytes, bytearray, memoryview], *, name: str = "") -> Document:
    """Opens a document: a path (str or path object), or the bytes of a file (bytes-like; name, if
    given, titles its HTML page and stands for the path in errors). Raises the tarn.Error of the
    tool's reason when it cannot be read."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        return Document(_tarn.open_bytes(bytes(source), os.fsencode(name)))
    return Document(_tarn.open_path(os.fsencode(source)))


def convert(inputs: Union[PathLike, Iterable[PathLike]], to: str, out: PathLike, jobs: int = 0, *,
            files_from: Optional[Sequence[PathLike]] = None, null: bool = False, parents: bool = False,
            skip_existing: bool = False, header: bool = False, footer: bool = False, objects: bool = False,
            embed_objects: bool = False, strict: bool = False) -> list:
    """Converts many documents as `tarn convert --to TO --out OUT -j JOBS INPUTS...` does (a
    folder stands for every .wps file below it, outputs named as cp -r names them, each written
    whole or not at all; jobs 0: a worker per processor), and returns its report: one dict per
    document, in the order they finished (path, output, status, error, error_code, bytes_in,
    bytes_out, seconds, warnings). A document that fails is a row, not an exception; a run that
    cannot start (an output folder that cannot be made) raises tarn.Error, bad arguments
    ValueError."""
    if isinstance(inputs, (str, bytes, os.PathLike)):
        inputs = [inputs]
    args = ["--to", to, "--out", os.fsencode(out), "-j", str(jobs)]
    for list_file in files_from or ():
        args += ["--files-from", os.fsencode(list_file)]
    flags = {"--null": null, "--parents": parents, "--skip-existing": skip_existing, "--header": header,
             "--footer": footer, "--objects": objects, "--embed-objects": embed_objects, "--strict": strict}
    args += [flag for flag, given in flags.items() if given]
    args += ["--"] + [os.fsencode(path) for path in inputs]
    code, report, messages = _tarn.run_convert([os.fsencode(arg) for arg in args])
    if code == 2:
        raise ValueError(messages.decode("utf-8", "replace").splitlines()[0].removeprefix("tarn convert: "))
    rows = [json.loads(line) for line in report.decode("utf-8").splitlines()]
    if code == 1 and not rows and messages:
        raise Error(messages.decode("utf-8", "replace").strip().removeprefix("tarn: "), "other")
    return rows
