#!/usr/bin/env bash
# Per-call time of each Octave plug-in against the empty MEX file, in one
# octave-cli run: interleaved rounds, medians. Needs scripts/build.sh first.
# usage: bench/host_call/run.sh [ROUNDS CALLS]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
octave-cli --no-gui --norc --quiet --no-history --path "$top/build/octave" --path "$top/build/bench/octave" \
  "$top/bench/host_call/host_call.m" "${1:-31}" "${2:-20000}"
