#!/usr/bin/env bash
# Runs the benchmarks with machine-readable output into bench/plots/data/
# and draws PERFORMANCE.md's two plots from it (bench/plots.py, Debian's
# matplotlib): the core's ns per block (bench/run.sh, Google Benchmark's
# JSON), and whole images against their size (bench/whole_image/run.sh and
# bench/python/run.sh --sizes, CSV). Needs scripts/build.sh first.
# CPUS: the CPUs to run on (taskset list; the core benchmark takes the
# first); NOTE: words added to the machine line of the plots' titles (the
# CPU's generation, whether the machine was loaded).
# usage: [CPUS=12-14] [ROUNDS=5] [SIZES=256,512,1024,2048] [NOTE=...] bench/plots.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cpus=${CPUS:-12-14}
rounds=${ROUNDS:-5}
sizes=${SIZES:-256,512,1024,2048}
data=$top/bench/plots/data
mkdir -p "$data"
field() { grep -m1 "^$1" /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'; }
machine="$(field 'model name'), cpu family $(field 'cpu family'), model $(field 'model')"
grep -qw avx512f /proc/cpuinfo && machine="$machine, AVX-512F" || machine="$machine, no AVX-512"
echo "$machine${NOTE:+, $NOTE}; $(nproc) CPUs, run on CPUs $cpus; $(date -u +%Y-%m-%d)" >"$data/machine.txt"
cat "$data/machine.txt"
CPU=${cpus%%[-,]*} REPETITIONS=$rounds ALTERNATIONS=3 "$top/bench/run.sh" \
  --benchmark_out="$data/core_benchmark.json" --benchmark_out_format=json
taskset -c "$cpus" "$top/bench/whole_image/run.sh" "$rounds" "$sizes" "$data"
taskset -c "$cpus" "$top/bench/python/run.sh" "$rounds" --sizes "$sizes" --csv "$data/python.csv"
/usr/bin/python3 "$top/bench/plots.py" "$data" "$top/bench/plots"
