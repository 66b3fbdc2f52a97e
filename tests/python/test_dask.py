# SPDX-License-Identifier: MIT
# tarn.dask.convert on a real cluster: a scheduler and three workers started as separate programs
# on 127.0.0.1, an archive of copies of the sample and testkit documents in 100 folders, one
# worker killed with SIGKILL while it converts a batch; every document still converted, each
# output whole and the tool's, one report row per input in input order. (The speed-up of three
# workers over one is measured by bench/dask_scaling.py.)
import os
import signal
import time

import pytest

from conftest import BUILD, REPOSITORY, tool
from dask_cluster import Cluster, archive

distributed = pytest.importorskip("distributed")
import tarn.dask  # noqa: E402

DOCUMENTS = 20000


@pytest.fixture
def cluster(tmp_path):
    running = Cluster(tmp_path / "cluster", BUILD / "python")
    running.folder.mkdir()
    yield running.start(workers=3)
    running.stop()


def _kill_a_busy_worker(client, cluster, futures):
    """SIGKILL for a worker that has a batch in hand, once a tenth of the batches are done."""
    while sum(future.done() for future in futures) < len(futures) // 10:
        time.sleep(0.02)
    pids = client.run(os.getpid)
    while True:
        busy = [address for address, keys in client.processing().items() if keys and address in pids]
        if busy:
            break
        time.sleep(0.01)
    os.kill(pids[busy[0]], signal.SIGKILL)
    return pids[busy[0]]


def test_every_document_converted_whole_though_a_worker_dies(cluster, tmp_path, test_documents, monkeypatch):
    sources = [REPOSITORY / "samples" / "sample.wps"] + [
        document for document in test_documents if tool("text", document, check=False).returncode == 0]
    top, made = archive(tmp_path, sources, DOCUMENTS)
    expected = {source: tool("text", source).stdout for source in sources}
    out = tmp_path / "out"
    client = cluster.client()
    killed = []
    real_gather = client.gather

    def gather_after_a_kill(futures, *args, **kwargs):
        killed.append(_kill_a_busy_worker(client, cluster, futures))
        return real_gather(futures, *args, **kwargs)

    monkeypatch.setattr(client, "gather", gather_after_a_kill)
    try:
        rows = tarn.dask.convert([top], to="text", out=out, client=client)
    finally:
        client.close()
    assert any(process.pid == killed[0] and process.wait(timeout=10) == -signal.SIGKILL for process in cluster.workers)
    inputs = sorted(made)
    assert [row["path"] for row in rows] == [str(path) for path in inputs]
    assert [row["status"] for row in rows if row["status"] != "ok"] == []
    outputs = {out / "archive" / path.relative_to(top).with_suffix(".txt"): made[path] for path in inputs}
    assert [row["output"] for row in rows] == [str(path) for path in outputs]
    written = sorted(path for path in out.rglob("*") if path.is_file())
    assert written == sorted(outputs)
    wrong = [path for path, source in outputs.items() if path.read_bytes() != expected[source]]
    assert wrong == []
