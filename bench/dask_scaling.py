# SPDX-License-Identifier: MIT
# tarn.dask.convert's speed-up of three workers over one: 20,000 copies of samples/sample.wps in
# 100 folders converted to text on a cluster of separate programs on 127.0.0.1 (one thread per
# worker), the best of three runs each.
#   /usr/bin/python3 bench/dask_scaling.py [BUILD_DIR] [DOCUMENTS]
import pathlib
import shutil
import sys
import tempfile
import time

REPOSITORY = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else REPOSITORY / "build").resolve()
DOCUMENTS = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
sys.path[:0] = [str(BUILD / "python"), str(REPOSITORY / "tests" / "python")]

import tarn.dask  # noqa: E402
from dask_cluster import Cluster, archive  # noqa: E402


def seconds(folder, top, workers):
    cluster = Cluster(folder / f"cluster{workers}", BUILD / "python")
    cluster.folder.mkdir()
    try:
        client = cluster.start(workers).client()
        best = None
        for run in range(3):
            out = folder / f"out{workers}-{run}"
            start = time.perf_counter()
            rows = tarn.dask.convert([top], to="text", out=out, client=client)
            took = time.perf_counter() - start
            assert len(rows) == DOCUMENTS and all(row["status"] == "ok" for row in rows)
            shutil.rmtree(out)
            best = took if best is None else min(best, took)
        client.close()
        return best
    finally:
        cluster.stop()


with tempfile.TemporaryDirectory() as scratch:
    folder = pathlib.Path(scratch)
    top, _ = archive(folder, [REPOSITORY / "samples" / "sample.wps"], DOCUMENTS)
    one = seconds(folder, top, 1)
    three = seconds(folder, top, 3)
    print(f"{DOCUMENTS} documents: 1 worker {one:.2f} s ({DOCUMENTS / one:.0f}/s), "
          f"3 workers {three:.2f} s ({DOCUMENTS / three:.0f}/s): speed-up {one / three:.2f}")
