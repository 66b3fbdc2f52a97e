# SPDX-License-Identifier: MIT
# The wheel, made from the repository offline (python3 -m build --no-isolation --wheel, CMake
# building the module), installed into a fresh virtual environment offline with pip
# --no-index, and used from there: its libraries are the ones beside its module.
import subprocess

from conftest import REPOSITORY, TOOL


def test_the_wheel_installs_offline_and_converts(tmp_path):
    subprocess.run(["/usr/bin/python3", "-m", "build", "--no-isolation", "--wheel", "--outdir", str(tmp_path / "dist"),
                    str(REPOSITORY)], check=True, stdout=subprocess.DEVNULL)
    wheels = list((tmp_path / "dist").glob("tarn-*.whl"))
    assert len(wheels) == 1
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", str(venv)], check=True)
    subprocess.run([str(venv / "bin" / "pip"), "install", "--no-index", "--quiet", str(wheels[0])], check=True)
    sample = REPOSITORY / "samples" / "sample.wps"
    script = ("import sys, tarn; document = tarn.open(sys.argv[1]); "
              "sys.stdout.buffer.write(document.to('html')); print(tarn.__file__, file=sys.stderr)")
    used = subprocess.run([str(venv / "bin" / "python"), "-c", script, str(sample)], cwd=tmp_path, check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env={"SOURCE_DATE_EPOCH": "86400"})
    assert used.stderr.decode().startswith(str(venv))
    expected = subprocess.run([str(TOOL), "html", str(sample)], stdout=subprocess.PIPE, check=True,
                              env={"SOURCE_DATE_EPOCH": "86400"}).stdout
    assert used.stdout == expected
