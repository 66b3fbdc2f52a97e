# SPDX-License-Identifier: MIT
# The Python module's tests run against a build tree: its package folder (BUILD/python/tarn),
# its tool (BUILD/bin/tarn) to compare with, and the documents the testkit writes. TARN_BUILD_DIR
# names the build tree (default: build/ of the repository); TARN_SHARED_FIXTURES_DIR the real
# files (default: ../shared/fixtures beside the repository).
import os
import pathlib
import subprocess
import sys

import pytest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("TARN_BUILD_DIR", REPOSITORY / "build")).resolve()
FIXTURES = pathlib.Path(os.environ.get("TARN_SHARED_FIXTURES_DIR", REPOSITORY.parent / "shared" / "fixtures"))
TOOL = BUILD / "bin" / "tarn"

sys.path.insert(0, str(BUILD / "python"))
# Fixed dates, so that a page's printed date is the same in the tool's output and the module's.
os.environ["SOURCE_DATE_EPOCH"] = "86400"


def pytest_configure(config):
    # Debian 12's distributed starts its event loop through a call that Debian 12's tornado
    # calls deprecated; the warning is theirs, not the module's, and says nothing about tarn.
    config.addinivalue_line("filterwarnings", "ignore:make_current is deprecated:DeprecationWarning:tornado")


def fixture_documents():
    found = sorted((FIXTURES / "works").glob("*.wps"))
    if not found and (os.environ.get("TARN_REQUIRE_FIXTURES") == "1" or os.environ.get("CI", "0") not in ("", "0", "false")):
        raise RuntimeError(f"no fixtures in {FIXTURES / 'works'}")
    return found


@pytest.fixture(scope="session")
def test_documents(tmp_path_factory):
    """The testkit's documents (tarn_make_test_documents), written once for the session."""
    folder = tmp_path_factory.mktemp("test-documents")
    subprocess.run([str(BUILD / "bin" / "tarn_make_test_documents"), str(folder)], check=True,
                   stdout=subprocess.DEVNULL)
    return sorted(folder.glob("*.wps"))


def tool(*args, check=True):
    """The tool's output for the arguments, as bytes."""
    result = subprocess.run([str(TOOL), *map(str, args)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and result.returncode != 0:
        raise AssertionError(f"tarn {' '.join(map(str, args))}: exit {result.returncode}: {result.stderr.decode()}")
    return result
