"""The wheel's build step: the project's CMake, configured for the core, the
whole-array layer and the Python module only (no tests, benchmarks or
plug-ins), into build/python/cmake/<interpreter>-<key>, one tree for each
interpreter and numpy (a tree configured for one would keep the other's
cached paths); the module it builds is packaged with python/blockdct. The
module keeps to CPython's limited API of 3.9, so the wheel is tagged
cp39-abi3 and serves every CPython from 3.9 on. The version is CMake's
project version, which the module carries as blockdct.__version__.

An editable install (pip install -e .) builds the module into python/blockdct,
as setuptools builds every extension of an editable install, where git
ignores it (python/blockdct/.gitignore)."""
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

top = pathlib.Path(__file__).resolve().parent
version = re.search(r"project\(blockdct VERSION ([0-9.]+)", (top / "CMakeLists.txt").read_text()).group(1)
build_dir = top / "build" / "python"


class CMakeModule(build_ext):
    def build_extension(self, ext):
        # The headers of the numpy this build runs with: Debian's own on its
        # route, numpy >= 2 under pip's build isolation.
        import numpy
        numpy_include = numpy.get_include()
        key = hashlib.sha256(f"{sys.executable}\0{numpy.__version__}".encode()).hexdigest()[:12]
        cmake_dir = build_dir / "cmake" / f"{sys.implementation.cache_tag}-{key}"
        subprocess.run(["cmake", "-S", str(top), "-B", str(cmake_dir), "-DCMAKE_BUILD_TYPE=Release",
                        "-DBLOCKDCT_CORE_ONLY=ON", "-DBLOCKDCT_PYTHON=ON", "-DBLOCKDCT_TESTS=OFF",
                        "-DBLOCKDCT_BENCHMARKS=OFF", f"-DPython3_EXECUTABLE={sys.executable}",
                        f"-DPython3_NumPy_INCLUDE_DIR={numpy_include}"], check=True)
        subprocess.run(["cmake", "--build", str(cmake_dir), "--target", "blockdct_python",
                        "--parallel", os.environ.get("BLOCKDCT_JOBS", "2")], check=True)
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        # A module of another name left by an older build (one per
        # interpreter) would be packaged too, and imported first.
        for old in target.parent.glob("_blockdct*.so"):
            old.unlink()
        shutil.copyfile(cmake_dir / "python" / "blockdct" / target.name, target)


build_dir.mkdir(parents=True, exist_ok=True)
setup(
    version=version,
    ext_modules=[Extension("blockdct._blockdct", sources=[], py_limited_api=True)],
    cmdclass={"build_ext": CMakeModule},
    options={"build": {"build_base": str(build_dir / "setuptools")},
             "egg_info": {"egg_base": str(build_dir)},
             "bdist_wheel": {"py_limited_api": "cp39"}},
)
