#!/usr/bin/env bash
# Builds everything into build/ (installing missing packages first), then runs
# the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"

echo
echo "=== demo: octave-cli with build/octave on the path"
octave-cli --no-gui --norc --quiet --path build/octave scripts/demo.m
