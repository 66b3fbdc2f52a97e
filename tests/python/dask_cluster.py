# SPDX-License-Identifier: MIT
# A Dask cluster of separate programs on 127.0.0.1, for the tests and bench/dask_scaling.py: a
# scheduler (dask-scheduler) writing its scheduler file in a temporary folder, and workers
# (dask-worker, one process of one thread each, no nanny: a worker killed stays dead) that import
# the build tree's module. Every process is killed by stop(), also when a run fails.
import os
import pathlib
import shutil
import subprocess
import sys
import time


def _program(name, module):
    found = shutil.which(name, path="/usr/bin")
    return [found] if found else ["/usr/bin/python3", "-m", module]


class Cluster:
    def __init__(self, folder, module_folder):
        self.folder = pathlib.Path(folder)
        self.scheduler_file = self.folder / "scheduler.json"
        self.environment = dict(os.environ, PYTHONPATH=str(module_folder), DASK_TEMPORARY_DIRECTORY=str(self.folder))
        self.processes = []
        self.workers = []

    def _start(self, command, log):
        with open(self.folder / log, "wb") as output:
            process = subprocess.Popen(command, cwd=self.folder, env=self.environment, stdin=subprocess.DEVNULL,
                                       stdout=output, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def start(self, workers):
        self._start(_program("dask-scheduler", "distributed.cli.dask_scheduler") +
                    ["--host", "127.0.0.1", "--port", "0", "--dashboard-address", "127.0.0.1:0",
                     "--scheduler-file", str(self.scheduler_file)], "scheduler.log")
        self._wait(self.scheduler_file.exists, "the scheduler file")
        for number in range(workers):
            self.workers.append(self._start(
                _program("dask-worker", "distributed.cli.dask_worker") +
                ["--scheduler-file", str(self.scheduler_file), "--host", "127.0.0.1", "--nworkers", "1",
                 "--nthreads", "1", "--no-nanny", "--no-dashboard", "--local-directory", str(self.folder / f"w{number}")],
                f"worker{number}.log"))
        return self

    def client(self):
        from distributed import Client
        client = Client(scheduler_file=str(self.scheduler_file), timeout=30)
        client.wait_for_workers(len(self.workers), timeout=60)
        return client

    def _wait(self, condition, what, timeout=60):
        deadline = time.monotonic() + timeout
        while not condition():
            for process in self.processes:
                if process.poll() is not None:
                    raise RuntimeError(f"a cluster program ended ({process.args[0]}): see {self.folder}")
            if time.monotonic() > deadline:
                raise RuntimeError(f"no {what} after {timeout} s")
            time.sleep(0.05)

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
            process.wait()


def archive(folder, sources, count, folders=100):
    """count documents, copies of sources in turn, in folders f000.. below folder/archive:
    returns the archive's folder and, for each copy, its source."""
    top = pathlib.Path(folder) / "archive"
    made = {}
    for number in range(count):
        source = sources[number % len(sources)]
        place = top / f"f{number % folders:03d}"
        place.mkdir(parents=True, exist_ok=True)
        copy = place / f"d{number:05d}-{source.name}"
        shutil.copyfile(source, copy)
        made[copy] = source
    return top, made
