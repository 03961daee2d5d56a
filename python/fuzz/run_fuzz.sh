#!/usr/bin/env bash
# libFuzzer on the Python module's entry (python/fuzz/fuzz_entry.py): the
# module built with clang, AddressSanitizer and libFuzzer's coverage
# (-fsanitize=address,fuzzer-no-link) into BUILD/python-fuzz, run by Debian's
# /usr/bin/python3 in a venv with atheris pinned by python/constraints.txt.
# atheris's ASan runtime with libFuzzer is preloaded; Python's allocator is
# plain malloc so that ASan sees each object. Leak detection is off: the
# interpreter leaves its own allocations at exit. Exits 77 (skipped) where
# clang, the interpreter or atheris is missing.
# usage: run_fuzz.sh SOURCE BUILD [libFuzzer arguments...]
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mkdir -p "$2/python-fuzz" && cd "$2/python-fuzz" && pwd)
shift 2
python=/usr/bin/python3
if ! command -v clang++ >/dev/null || ! "$python" -c "import numpy, venv, pip" 2>/dev/null; then
  echo "SKIPPED: needs clang++ and $python with numpy, venv and pip (scripts/install-deps.sh installs them)"
  exit 77
fi
export HOME=$work/home PIP_DISABLE_PIP_VERSION_CHECK=1
mkdir -p "$HOME" "$work/corpus"
venv=$work/venv
if ! { [ -x "$venv/bin/python" ] || "$python" -m venv --system-site-packages "$venv"; } ||
   ! "$venv/bin/pip" install --quiet -c "$source/python/constraints.txt" atheris; then
  echo "SKIPPED: the pinned atheris could not be installed (no package index reached?)"
  exit 77
fi
cmake -S "$source" -B "$work/cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLOCKDCT_CORE_ONLY=ON -DBLOCKDCT_PYTHON=ON \
  -DBLOCKDCT_TESTS=OFF -DBLOCKDCT_BENCHMARKS=OFF -DCMAKE_CXX_COMPILER=clang++ -DPython3_EXECUTABLE="$python" \
  "-DCMAKE_CXX_FLAGS=-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer" >"$work/cmake.log"
cmake --build "$work/cmake" --target blockdct_python --parallel "${BLOCKDCT_JOBS:-2}" >>"$work/cmake.log"
package=$work/cmake/python # the module is built into package/blockdct
cp "$source"/python/blockdct/*.py "$package/blockdct/"
runtime=$("$venv/bin/python" -c "import atheris, os; print(os.path.join(atheris.path(), 'asan_with_fuzzer.so'))")
cd "$work"
env LD_PRELOAD="$runtime" PYTHONMALLOC=malloc ASAN_OPTIONS=detect_leaks=0 PYTHONPATH="$package" \
  "$venv/bin/python" "$source/python/fuzz/fuzz_entry.py" -artifact_prefix="$work/crash-" -rss_limit_mb=4096 \
  -print_final_stats=1 "$@" "$work/corpus" "$source/python/fuzz/corpus"
