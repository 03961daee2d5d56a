#!/usr/bin/env bash
# Builds everything into build/ (installing missing packages first), then runs
# the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --parallel "${BLOCKDCT_JOBS:-$(nproc)}"

echo
echo "=== demo: octave-cli with build/octave on the path"
# --no-history: on exit Octave would save its history under ~/.local/share,
# and on a fresh machine, where that folder does not exist yet, says it failed.
octave-cli --no-gui --norc --quiet --no-history --path build/octave scripts/demo.m
