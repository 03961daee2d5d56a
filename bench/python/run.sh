#!/usr/bin/env bash
# The Python package's benchmark (blockdct_benchmark.py), with Debian's
# /usr/bin/python3 against the module the wheel's build made
# (scripts/build.sh first): once pinned to one CPU (taskset -c 1: the
# single-thread figures and the 8x8 call), once on every CPU this process
# may use (threads=0 and scipy's workers=-1).
# With --sizes (blockdct_benchmark.py says what it does) it runs once, on
# the CPUs this process may use, for bench/plots.py.
# usage: bench/python/run.sh [ROUNDS] [--layouts | --sizes N,N,... [--csv FILE]]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
lib=$(ls -d "$top"/build/python/setuptools/lib.*/ 2>/dev/null | head -n 1)
if [ -z "$lib" ] || ! ls "$lib"/blockdct/_blockdct*.so >/dev/null 2>&1; then
  echo "no built module under build/python/setuptools: run scripts/build.sh first" >&2
  exit 1
fi
export PYTHONPATH=$lib
case " $* " in *" --sizes "*)
  exec /usr/bin/python3 "$top/bench/python/blockdct_benchmark.py" "$@" ;;
esac
echo "=== pinned: taskset -c 1"
taskset -c 1 /usr/bin/python3 "$top/bench/python/blockdct_benchmark.py" "$@"
echo
echo "=== every CPU"
/usr/bin/python3 "$top/bench/python/blockdct_benchmark.py" "$@"
