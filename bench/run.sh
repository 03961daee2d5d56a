#!/usr/bin/env bash
# Runs the core benchmarks pinned to one CPU. First core_benchmark (x86-64):
# every benchmark repeated, the repetitions of all of them interleaved in random
# order so that the shared machine's drift falls on all alike; it ends with the
# markdown table of medians and ratios to FFTW and the flop limit. Then the
# paths of the x86-64 build beside those of the win32 build under wine
# (block_timing), their runs alternating so that both see the same machine;
# it ends with the table of medians and the i686 / x86-64 ratio. Builds the
# benchmarks in an existing build tree first (scripts/build.sh makes build/).
# usage: [REPETITIONS=15] [ALTERNATIONS=9] [CPU=last] [BUILD_DIR=build] bench/run.sh [benchmark flags...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$top/build}
cpu=${CPU:-$(($(nproc) - 1))}
cmake --build "$dir" --target core_benchmark block_timing --parallel "$(nproc)" >/dev/null
kernel=$(objdump -d --no-show-raw-insn --disassemble=_Z14flopLimitBlockPKdPd "$dir/bench/core_benchmark" || true)
echo "flop-limit kernel as built: $(grep -c vmulpd <<<"$kernel" || true) vmulpd," \
  "$(grep -c vaddpd <<<"$kernel" || true) vaddpd (256 and 224 intended)"
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
taskset -c "$cpu" "$dir/bench/core_benchmark" --benchmark_repetitions="${REPETITIONS:-15}" \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.1 "$@"

win32=$dir/win32/bench/block_timing.exe
if [ ! -d "$dir/win32" ]; then
  echo "no win32 build in $dir: skipping the i686 timings"
  exit 0
fi
cmake --build "$dir/win32" --target block_timing --parallel "$(nproc)" >/dev/null
runs=$(mktemp -d)
trap 'rm -rf "$runs"' EXIT
for ((n = 0; n < ${ALTERNATIONS:-9}; n++)); do
  taskset -c "$cpu" "$dir/bench/block_timing" 40 >"$runs/x86-64.$n"
  WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d WINEARCH=win32 WINEPREFIX=$dir/win32/wine32-prefix taskset -c "$cpu" wine "$win32" 40 2>/dev/null | tr -d '\r' >"$runs/i686.$n"
done
echo
echo "| transform | input | path | x86-64 ns/block | i686 (win32, wine) ns/block | i686 / x86-64 |"
echo "|---|---|---|---:|---:|---:|"
cat "$runs"/x86-64.* | awk -v i686="$(cat "$runs"/i686.*)" '
  function median(list,   values, count, k, j, t) {
    count = split(list, values, " ")
    for (k = 2; k <= count; k++)
      for (j = k; j > 1 && values[j - 1] + 0 > values[j] + 0; j--) { t = values[j]; values[j] = values[j - 1]; values[j - 1] = t }
    return count % 2 ? values[(count + 1) / 2] : (values[count / 2] + values[count / 2 + 1]) / 2
  }
  { key = $1 " | " $2 " | " $3; if (!(key in x)) order[++keys] = key; x[key] = x[key] " " $4 }
  END {
    lines = split(i686, rows, "\n")
    for (k = 1; k <= lines; k++) { split(rows[k], f, " "); w[f[1] " | " f[2] " | " f[3]] = w[f[1] " | " f[2] " | " f[3]] " " f[4] }
    for (k = 1; k <= keys; k++) {
      a = median(x[order[k]]); b = median(w[order[k]])
      printf "| %s | %.1f | %.1f | %.2f |\n", order[k], a, b, b / a
    }
  }'
