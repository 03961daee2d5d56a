#!/usr/bin/env bash
# The package's tests as a user meets the package: the wheel built from this
# tree (pip, through setup.py and CMake) into BUILD/python, installed into a
# fresh venv BUILD/python/venv over Debian's /usr/bin/python3 (whose numpy,
# pytest and dask it sees), and pytest run with that venv's python from
# outside the source tree. Exits 77 (skipped) when the interpreter lacks
# what this needs.
# usage: run_in_venv.sh SOURCE BUILD [pytest arguments...]
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2
python=/usr/bin/python3
for module in numpy pytest venv pip setuptools wheel; do
  if ! "$python" -c "import $module" 2>/dev/null; then
    echo "SKIPPED: $python cannot import $module (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
wheels=$build/python
mkdir -p "$wheels"
# pip in a home of its own (see scripts/build.sh): nothing of the user's HOME
# is written.
export HOME=$wheels/home
mkdir -p "$HOME"
rm -f "$wheels"/blockdct-*.whl
"$python" -m pip wheel --quiet --no-build-isolation --no-deps -w "$wheels" "$source"
venv=$wheels/venv
rm -rf "$venv"
"$python" -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install --quiet --no-deps --no-index "$wheels"/blockdct-*.whl
outside=$(mktemp -d)
trap 'rm -rf "$outside"' EXIT
cd "$outside"
"$venv/bin/python" -m pytest -q -p no:cacheprovider "$source/python/tests" "$@"
