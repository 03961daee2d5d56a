#!/usr/bin/env bash
# Runs the core benchmark pinned to one CPU: every benchmark repeated, the
# repetitions of all of them interleaved in random order so that the shared
# machine's drift falls on all alike; ends with the markdown table of medians
# and ratios. Builds the benchmark in an existing build tree first
# (scripts/build.sh makes build/).
# usage: [REPETITIONS=15] [CPU=last] [BUILD_DIR=build] bench/run.sh [benchmark flags...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$top/build}
cmake --build "$dir" --target core_benchmark --parallel "$(nproc)" >/dev/null
kernel=$(objdump -d --no-show-raw-insn --disassemble=_Z14flopLimitBlockPKdPd "$dir/bench/core_benchmark" || true)
echo "flop-limit kernel as built: $(grep -c vmulpd <<<"$kernel" || true) vmulpd," \
  "$(grep -c vaddpd <<<"$kernel" || true) vaddpd (256 and 224 intended)"
taskset -c "${CPU:-$(($(nproc) - 1))}" "$dir/bench/core_benchmark" --benchmark_repetitions="${REPETITIONS:-15}" \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.1 "$@"
