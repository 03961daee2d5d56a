"""The Python package against its peers, medians of interleaved rounds:
  2048 x 2048 float64 (C order, values 0..255): blockdct.forward with
  threads=1, 2 and 0, scipy.fft.dctn over the tile axes of the
  (256, 8, 256, 8) view with workers=1 and workers=-1 (all cores), and
  np.negative(x) (a fresh array of the same size: numpy's own floor); and
  x in Fortran order (read across the C-ordered result);
  one 8 x 8 block: blockdct.forward(b) against np.add(b, b).
Run by bench/python/run.sh with Debian's /usr/bin/python3; the ratios mean
something only within one run."""
import os
import sys
import time

import numpy as np
import scipy.fft

import blockdct


def cpu_name():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown CPU"


def medians(candidates, rounds, calls):
    times = {name: [] for name in candidates}
    for _ in range(rounds):
        for name, call in candidates.items():
            start = time.perf_counter()
            for _ in range(calls):
                call()
            times[name].append((time.perf_counter() - start) / calls)
    return {name: float(np.median(t)) for name, t in times.items()}


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    cpus = len(os.sched_getaffinity(0))
    print(f"CPU: {cpu_name()}; this process may run on {cpus} CPU(s); medians of {rounds} interleaved rounds")
    rng = np.random.default_rng(1)
    x = rng.random((2048, 2048)) * 255
    view = x.reshape(256, 8, 256, 8)
    fortran = np.asfortranarray(x)
    assert blockdct.forward(x).tobytes() == blockdct.forward(x, threads=1).tobytes()
    whole = medians({
        "blockdct.forward(x, threads=1)": lambda: blockdct.forward(x, threads=1),
        "blockdct.forward(x, threads=2)": lambda: blockdct.forward(x, threads=2),
        "blockdct.forward(x) (threads=0)": lambda: blockdct.forward(x),
        "blockdct.forward(x in Fortran order) (threads=0)": lambda: blockdct.forward(fortran),
        "scipy.fft.dctn(workers=1)": lambda: scipy.fft.dctn(view, norm="ortho", axes=(1, 3), workers=1),
        "scipy.fft.dctn(workers=-1)": lambda: scipy.fft.dctn(view, norm="ortho", axes=(1, 3), workers=-1),
        "np.negative(x)": lambda: np.negative(x),
    }, rounds, 3)
    floor = whole["np.negative(x)"]
    scipy1 = whole["scipy.fft.dctn(workers=1)"]
    print("\n| 2048x2048 float64 | ms | ÷ np.negative(x) | scipy dctn workers=1 ÷ this |")
    print("|---|---:|---:|---:|")
    for name, t in whole.items():
        print(f"| {name} | {1e3 * t:.2f} | {t / floor:.2f} | {scipy1 / t:.1f} |")

    b = x[:8, :8].copy()
    small = medians({
        "blockdct.forward(b) (threads=0)": lambda: blockdct.forward(b),
        "blockdct.forward(b, threads=1)": lambda: blockdct.forward(b, threads=1),
        "np.add(b, b)": lambda: np.add(b, b),
    }, rounds, 20000)
    add = small["np.add(b, b)"]
    print("\n| one 8x8 block | ns per call | ÷ np.add(b, b) |")
    print("|---|---:|---:|")
    for name, t in small.items():
        print(f"| {name} | {1e9 * t:.0f} | {t / add:.2f} |")


main()
