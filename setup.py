# SPDX-License-Identifier: MIT
# The wheel of the Python module: /usr/bin/python3 -m build --no-isolation --wheel, offline, on
# Debian's setuptools. CMake builds the module and the two libraries (build-wheel/, tool and
# tests left out), and the wheel carries the package folder as the build tree has it
# (python/CMakeLists.txt): the extension module with the reader and the storage library beside
# it, where the module finds them.
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    for line in (ROOT / "CMakeLists.txt").read_text().splitlines():
        if line.startswith("project(tarn VERSION "):
            return line.split()[2]
    raise RuntimeError("no project version in CMakeLists.txt")


class CMakeBuild(build_ext):
    """Builds the package folder with CMake and copies it whole into the wheel's tree."""

    def build_extension(self, extension):
        build = ROOT / "build-wheel"
        jobs = os.environ.get("TARN_WHEEL_JOBS", "4")
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DTARN_BUILD_TESTS=OFF",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo", f"-DTARN_PYTHON={sys.executable}"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "tarn_python"], check=True,
                       stdout=subprocess.DEVNULL)
        target = pathlib.Path(self.get_ext_fullpath(extension.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        for item in (build / "python" / "tarn").iterdir():
            shutil.copy2(item, target / item.name, follow_symlinks=True)


setup(
    name="tarn",
    version=project_version(),
    description="Microsoft Works word-processor documents read and converted",
    license="MIT",
    python_requires=">=3.11",
    packages=["tarn"],
    package_dir={"tarn": "python/tarn"},
    package_data={"tarn": ["py.typed", "_tarn.pyi"]},
    ext_modules=[Extension("tarn._tarn", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
