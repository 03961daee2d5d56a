#!/usr/bin/env bash
# The whole-array layer's benchmark: where threads start to pay, and at
# 8192 x 8192 its throughput (bytes in + out per second) against memcpy over
# the same threads. Medians of interleaved repetitions. Not pinned to one CPU:
# it measures threads. Needs scripts/build.sh first.
# usage: [REPETITIONS=5] bench/tiling.sh [benchmark flags...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$top/build" --target tiling_benchmark >/dev/null
"$top/build/bench/tiling_benchmark" --benchmark_repetitions="${REPETITIONS:-5}" \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.2 "$@"
