#!/usr/bin/env bash
# Builds everything into build/ (installing missing packages first), the
# Python wheel included, then runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --parallel "${BLOCKDCT_JOBS:-$(nproc)}"
# The Python package's wheel, with Debian's interpreter (the python3 first on
# PATH may be another one, without numpy): build/python/blockdct-<version>-<tags>.whl
# pip runs in a home of its own in the build tree: it writes caches under
# HOME, and tools it asks for their version (rustc, through rustup) write
# there too.
rm -f build/python/blockdct-*.whl
mkdir -p build/python/home
HOME=$PWD/build/python/home BLOCKDCT_JOBS=${BLOCKDCT_JOBS:-$(nproc)} /usr/bin/python3 -m pip wheel --quiet \
  --no-build-isolation --no-deps -w build/python .
ls build/python/blockdct-*.whl

echo
echo "=== demo: octave-cli with build/octave on the path"
# --no-history: on exit Octave would save its history under ~/.local/share,
# and on a fresh machine, where that folder does not exist yet, says it failed.
octave-cli --no-gui --norc --quiet --no-history --path build/octave scripts/demo.m
