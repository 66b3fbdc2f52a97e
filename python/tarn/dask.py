# SPDX-License-Identifier: MIT
"""tarn.dask: an archive converted on a Dask cluster.

    from distributed import Client
    import tarn.dask
    rows = tarn.dask.convert(["archive"], to="html", out="pages", client=Client(scheduler_file="s.json"))

The documents are found here, named as `tarn convert` names them, and handed to the workers in
batches; each batch is `tarn.convert` on the worker, every output written under a temporary name
and renamed into place (whole or not at all). A batch is a pure function of its documents, so a
batch whose worker dies is run again by Dask elsewhere and writes the same outputs whole. The
inputs and the output folder must be at the same paths on every worker (a shared or networked
file system).
"""
from __future__ import annotations

import math
import os
from typing import Iterable, List, Optional, Tuple, Union

import tarn

__all__ = ["convert", "plan"]

PathLike = Union[str, "os.PathLike[str]"]


def _is_document(name: str) -> bool:
    return os.path.splitext(name)[1].lower() == ".wps"


def _folder_rows(folder: str, out: str, entries: list) -> None:
    """Every .wps file below folder, in name order, with its output folder (DIR/NAME/its path,
    '.' and '/' to DIR/its path, as cp -r names them); a folder that cannot be listed is a row."""
    name = os.path.basename(os.path.normpath(folder))
    top = out if name in ("", ".", "..", os.sep) else os.path.join(out, name)
    seen = set()

    def walk(here: str, target: str) -> None:
        real = os.path.realpath(here)
        if real in seen:
            entries.append(("error", here, {"path": here, "status": "error", "error_code": "link-loop",
                                            "error": "a link back into a folder being walked"}))
            return
        seen.add(real)
        try:
            names = sorted(os.listdir(here))
        except OSError as failure:
            entries.append(("error", here, {"path": here, "status": "error", "error_code": "unlistable-folder",
                                            "error": failure.strerror or str(failure)}))
            return
        for entry in names:
            path = os.path.join(here, entry)
            if os.path.isdir(path):
                walk(path, os.path.join(target, entry))
            elif _is_document(entry):
                entries.append(("document", path, target))
        seen.discard(real)

    walk(folder, top)


def plan(paths_or_folder: Union[PathLike, Iterable[PathLike]], out: PathLike) -> list:
    """The run's entries in input order: ("document", path, output folder) for each document
    (a file operand to OUT, a folder's documents below OUT/NAME), ("error", path, row) for a
    folder that cannot be read."""
    if isinstance(paths_or_folder, (str, os.PathLike)):
        paths_or_folder = [paths_or_folder]
    out = os.fspath(out)
    entries: list = []
    for operand in map(os.fspath, paths_or_folder):
        if os.path.isdir(operand):
            _folder_rows(operand, out, entries)
        else:
            entries.append(("document", operand, out))
    return entries


def _convert_batch(batch: List[Tuple[str, str]], to: str, options: dict) -> list:
    """On a worker: the batch's documents converted by tarn.convert, one call per output folder,
    and their rows in the batch's order."""
    rows: list = []
    start = 0
    while start < len(batch):
        folder = batch[start][1]
        end = start
        while end < len(batch) and batch[end][1] == folder:
            end += 1
        paths = [path for path, _ in batch[start:end]]
        by_path: dict = {}
        for row in tarn.convert(paths, to=to, out=folder, **options):
            by_path.setdefault(row.get("path"), []).append(row)
        for path in paths:
            found = by_path.get(path)
            rows.append(found.pop(0) if found else {"path": path, "status": "failed", "error_code": "other",
                                                    "error": "tarn convert gave no row for it"})
        start = end
    return rows


def convert(paths_or_folder: Union[PathLike, Iterable[PathLike]], to: str, out: PathLike, client, *,
            batch_size: Optional[int] = None, jobs: int = 1, retries: int = 2, **options) -> list:
    """Converts the documents of paths_or_folder (files and folders, as `tarn convert` takes
    them) to the format to, under out, on the workers of client (any distributed.Client), and
    returns the report: one dict per input, in input order, as tarn.convert gives them.
    batch_size documents go to a worker at a time (default: enough batches for four per worker
    thread, at most 500 documents each); jobs is tarn.convert's on the worker (1: a document
    per Dask thread); options are tarn.convert's (header, footer, objects, embed_objects,
    strict, skip_existing). A batch that raises is tried again retries times; one whose worker
    dies Dask runs again elsewhere."""
    entries = plan(paths_or_folder, out)
    documents = [(path, folder) for kind, path, folder in entries if kind == "document"]
    for folder in sorted({folder for _, folder in documents}):
        os.makedirs(folder, exist_ok=True)
    if batch_size is None:
        threads = max(1, sum(client.nthreads().values()))
        batch_size = max(1, min(500, math.ceil(len(documents) / (4 * threads))))
    batches = [documents[start:start + batch_size] for start in range(0, len(documents), batch_size)]
    futures = client.map(_convert_batch, batches, to=to, options=dict(options, jobs=jobs), pure=True,
                         retries=retries)
    converted = iter([row for rows in client.gather(futures) for row in rows])
    return [next(converted) if kind == "document" else value for kind, path, value in entries]
