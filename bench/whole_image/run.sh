#!/usr/bin/env bash
# The whole-image benchmark, one run: Octave (the per-block loop, vectorised
# Octave, cosfwd_blocks, the host's floors) and then scipy's dctn as the
# peer. Needs scripts/build.sh first. Not pinned: cosfwd_blocks uses threads.
# usage: bench/whole_image/run.sh [ROUNDS [SIZES [CSV_DIR]]]
# SIZES: comma-separated image sizes (default 512,2048); CSV_DIR: a folder
# that also gets the medians as octave.csv and scipy.csv (for bench/plots.py).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build "$top/build" --target return_mex return_oct >/dev/null
octave-cli --no-gui --norc --quiet --no-history --path "$top/build/octave" --path "$top/build/bench/octave" \
  "$top/bench/whole_image/whole_image.m" "${1:-15}" "${2:-512,2048}" ${3:+"$3/octave.csv"}
echo
/usr/bin/python3 "$top/bench/whole_image/scipy_dctn.py" "${1:-15}" "${2:-512,2048}" ${3:+"$3/scipy.csv"}
