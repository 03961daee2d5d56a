#!/usr/bin/env bash
# The stub as a type checker meets it: the wheel built from this tree, in a
# venv BUILD/python/typing over Debian's /usr/bin/python3 (whose numpy it
# sees) with mypy pinned by python/constraints.txt. Then: mypy --strict
# accepts a user's calls (usage.py); it flags threads=True once its
# "deprecated" error code is on (threads_bool.py); stubtest finds the stub
# and the module alike. Exits 77 (skipped) where the venv cannot be made,
# e.g. with no package index to reach.
# usage: run_typing.sh SOURCE BUILD
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mkdir -p "$2/python/typing" && cd "$2/python/typing" && pwd)
python=/usr/bin/python3
here=$source/python/tests/typing
if ! "$python" -c "import numpy, venv, pip" 2>/dev/null; then
  echo "SKIPPED: $python cannot import numpy, venv and pip (scripts/install-deps.sh installs them)"
  exit 77
fi
export HOME=$work/home PIP_DISABLE_PIP_VERSION_CHECK=1
mkdir -p "$HOME"
venv=$work/venv
rm -rf "$venv" "$work"/blockdct-*.whl
"$python" -m venv --system-site-packages "$venv"
if ! "$venv/bin/pip" install --quiet -c "$source/python/constraints.txt" mypy typing-extensions; then
  echo "SKIPPED: the pinned mypy could not be installed (no package index reached?)"
  exit 77
fi
"$python" -m pip wheel --quiet --no-build-isolation --no-deps -w "$work" "$source"
"$venv/bin/pip" install --quiet --no-deps --no-index "$work"/blockdct-*.whl
cd "$work" # mypy's cache and stubtest's files stay here
mypy=("$venv/bin/python" -m mypy --cache-dir "$work/mypy-cache" --strict)
"${mypy[@]}" "$here/usage.py"
if flagged=$("${mypy[@]}" --enable-error-code deprecated "$here/threads_bool.py"); then
  echo "FAILED: mypy accepted threads=True"
  exit 1
fi
for line in 7 8; do
  grep -q "threads_bool.py:$line: error: .*refuses a bool for threads.*\[deprecated\]" <<<"$flagged" ||
    { echo "FAILED: mypy did not flag line $line of threads_bool.py as expected:"; echo "$flagged"; exit 1; }
done
echo "mypy flags threads=True: $(grep -c '\[deprecated\]' <<<"$flagged") calls"
printf '[mypy]\n' >"$work/stubtest.ini" # no configuration of the user's or the tree's
"$venv/bin/python" -m mypy.stubtest --mypy-config-file "$work/stubtest.ini" blockdct
