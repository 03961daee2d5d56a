"""The wheel's build step: the project's CMake, configured for the core, the
whole-array layer and the Python module only (no tests, benchmarks or
plug-ins), into build/python/cmake; the module it builds is packaged with
python/blockdct. The version is CMake's project version."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

top = pathlib.Path(__file__).resolve().parent
version = re.search(r"project\(blockdct VERSION ([0-9.]+)", (top / "CMakeLists.txt").read_text()).group(1)
build_dir = top / "build" / "python"


class CMakeModule(build_ext):
    def build_extension(self, ext):
        cmake_dir = build_dir / "cmake"
        subprocess.run(["cmake", "-S", str(top), "-B", str(cmake_dir), "-DCMAKE_BUILD_TYPE=Release",
                        "-DBLOCKDCT_CORE_ONLY=ON", "-DBLOCKDCT_PYTHON=ON", "-DBLOCKDCT_TESTS=OFF",
                        "-DBLOCKDCT_BENCHMARKS=OFF", f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", str(cmake_dir), "--target", "blockdct_python",
                        "--parallel", os.environ.get("BLOCKDCT_JOBS", "2")], check=True)
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(cmake_dir / "python" / "blockdct" / target.name, target)


class WithVersion(build_py):
    def run(self):
        super().run()
        (pathlib.Path(self.build_lib) / "blockdct" / "_version.py").write_text(f'__version__ = "{version}"\n')


build_dir.mkdir(parents=True, exist_ok=True)
setup(
    version=version,
    ext_modules=[Extension("blockdct._blockdct", sources=[])],
    cmdclass={"build_ext": CMakeModule, "build_py": WithVersion},
    options={"build": {"build_base": str(build_dir / "setuptools")},
             "egg_info": {"egg_base": str(build_dir)}},
)
