#!/usr/bin/env bash
# Runs the core benchmarks pinned to one CPU and ends with one table. First
# core_benchmark (x86-64): every benchmark repeated, the repetitions of all of
# them interleaved in random order so that the shared machine's drift falls on
# all alike: each path against FFTW and against the flop limit of its vector
# width. Then the paths of the x86-64 build beside those of the win32 build
# under wine (block_timing), their runs alternating so that both see the same
# machine. The table merges both: per path and transform, the core_benchmark
# medians, the block_timing medians of both builds, and for the public
# functions their time over that of the path they take. Builds the benchmarks
# in an existing build tree first (scripts/build.sh makes build/).
# usage: [REPETITIONS=15] [ALTERNATIONS=9] [CPU=last] [BUILD_DIR=build] bench/run.sh [benchmark flags...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$top/build}
cpu=${CPU:-$(($(nproc) - 1))}
cmake --build "$dir" --target core_benchmark block_timing --parallel "$(nproc)" >/dev/null
# The flop limits as built: each form's multiplications and additions.
count() { # count SYMBOL PATTERN
  objdump -d --no-show-raw-insn --disassemble="$1" "$dir/bench/core_benchmark" | grep -cE "$2" || true
}
echo "flop limits as built (1024 and 896 lane operations intended):" \
  "64-bit $(count _Z11flopLimit64PKdPd $'\tmulsd ') mulsd + $(count _Z11flopLimit64PKdPd $'\taddsd ') addsd," \
  "128-bit $(count _Z12flopLimit128PKdPd $'\tmulpd ') mulpd + $(count _Z12flopLimit128PKdPd $'\taddpd ') addpd," \
  "256-bit $(count _Z12flopLimit256PKdPd 'vmulpd .*ymm') vmulpd + $(count _Z12flopLimit256PKdPd 'vaddpd .*ymm') vaddpd," \
  "512-bit $(count _Z12flopLimit512PKdPd 'vmulpd .*zmm') vmulpd + $(count _Z12flopLimit512PKdPd 'vaddpd .*zmm') vaddpd"
field() { grep -m1 "^$1" /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'; }
machine="$(field 'model name'), cpu family $(field 'cpu family'), model $(field 'model')"
grep -qw avx512f /proc/cpuinfo || machine="$machine, no AVX-512"
echo "machine: $machine"
runs=$(mktemp -d)
trap 'rm -rf "$runs"' EXIT
taskset -c "$cpu" "$dir/bench/core_benchmark" --benchmark_repetitions="${REPETITIONS:-15}" \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.1 "$@" | tee "$runs/core"

win32=$dir/win32/bench/block_timing.exe
if [ -d "$dir/win32" ]; then
  cmake --build "$dir/win32" --target block_timing --parallel "$(nproc)" >/dev/null
else
  echo "no win32 build in $dir: no i686 timings"
fi
for ((n = 0; n < ${ALTERNATIONS:-9}; n++)); do
  taskset -c "$cpu" "$dir/bench/block_timing" 40 >"$runs/x86-64.$n"
  if [ -d "$dir/win32" ]; then
    WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d WINEARCH=win32 WINEPREFIX=$dir/win32/wine32-prefix \
      taskset -c "$cpu" wine "$win32" 40 2>/dev/null | tr -d '\r' >"$runs/i686.$n"
  fi
done
echo
echo "One run of bench/run.sh on $machine; ns per block, medians."
python3 - "$runs" <<'PY'
import glob, statistics, sys
runs = sys.argv[1]
core, limits = {}, []
for line in open(f"{runs}/core"):
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) == 6 and cells[0] in ("forward", "inverse"):
        core[(cells[0], cells[1], cells[2].split(" ")[0])] = cells[3:]
    elif len(cells) == 6 and cells[2].startswith("flop limit"):
        limits.append((cells[2], cells[3]))
def timings(build):
    medians, path = {}, None
    files = sorted(glob.glob(f"{runs}/{build}.*"))
    values = {}
    for f in files:
        for line in open(f):
            w = line.split()
            if w[0] == "dispatched-path": path = w[1]
            elif len(w) == 4: values.setdefault(tuple(w[:3]), []).append(float(w[3]))
    return {k: statistics.median(v) for k, v in values.items()}, path
x86, x86path = timings("x86-64")
i686, i686path = timings("i686")
def ns(v): return "n/a" if v is None else f"{v:.1f}"
not_run = "not run: this CPU lacks it"
print("| transform | input | path | x86-64 ns | FFTW time / this | this / flop limit of its width "
      "| x86-64 ns (block_timing) | i686 (win32, wine) ns | i686 / x86-64 | public functions / their path, x86-64; i686 |")
print("|---|---|---|---:|---:|---:|---:|---:|---:|---:|")
order = ["scalar", "sse2", "avx", "avx2", "avx512", "dispatched", "fftw", "loops"]
for d in ("forward", "inverse"):
    for e in ("double", "byte"):
        for p in order:
            c = core.get((d, e, p), ["n/a", "", ""])
            a, b = x86.get((d, e, p)), i686.get((d, e, p))
            if c[0] == "n/a" and a is None and b is None:
                print(f"| {d} | {e} | {p} | {not_run} | | | | | | |")
                continue
            name = p if p != "dispatched" else f"dispatched ({x86path}; i686 {i686path})"
            ratio = f"{b / a:.2f}" if a and b else ""
            public = ""
            if p == "dispatched" and a:
                pa, pb = x86.get((d, e, x86path)), i686.get((d, e, i686path)) if i686path else None
                public = f"{a / pa:.3f}" + (f"; {b / pb:.3f}" if b and pb else "")
            if p in ("fftw", "loops"): a = b = None
            print(f"| {d} | {e} | {name} | {c[0]} | {c[1]} | {c[2]} | {ns(a) if a else ''} | {ns(b) if b else ''} | {ratio if p not in ('fftw', 'loops') else ''} | {public} |")
for name, value in limits:
    print(f"| | | {name} | {value if value != 'n/a' else not_run} | | | | | | |")
PY
