"""The Python package against its peers, medians of interleaved rounds:
  2048 x 2048 float64 (C order, values 0..255): blockdct.forward with
  threads=1, 2 and 0, scipy.fft.dctn over the tile axes of the
  (256, 8, 256, 8) view with workers=1 and workers=-1 (all cores), and
  np.negative(x) (a fresh array of the same size: numpy's own floor); and
  x in Fortran order (read across the C-ordered result);
  one 8 x 8 block: blockdct.forward(b) against np.add(b, b);
  the layouts: at 256^2 .. 2048^2, float64 and uint8, x and out each in C
  or Fortran order, blockdct.forward(x, out=o) with threads=1 and threads=0,
  beside np.negative(x) and np.copyto(o, x) of the same arrays (--layouts
  alone runs only this table).
Run by bench/python/run.sh with Debian's /usr/bin/python3; the ratios mean
something only within one run.

With --sizes N,N,... it times instead, at each size n (n x n float64, C
order): blockdct.forward with threads=0 and threads=1, a per-block loop
(blockdct.forward on each 8 x 8 tile in turn, into a preallocated result),
scipy's dctn with workers=1 and -1, and np.negative(x); with --csv FILE it
also writes every median as size,input,candidate,ms (for bench/plots.py).
usage: blockdct_benchmark.py [ROUNDS] [--layouts | --sizes N,N,... [--csv FILE]]"""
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


def per_block(x):
    y = np.empty_like(x)
    for i in range(0, x.shape[0], 8):
        for j in range(0, x.shape[1], 8):
            y[i:i + 8, j:j + 8] = blockdct.forward(x[i:i + 8, j:j + 8])
    return y


def sizes(rounds, ns, csv):
    cpus = len(os.sched_getaffinity(0))
    print(f"CPU: {cpu_name()}; this process may run on {cpus} CPU(s); medians of {rounds} interleaved rounds")
    print("| size | candidate | ms |")
    print("|---|---|---:|")
    rows = []
    rng = np.random.default_rng(1)
    for n in ns:
        x = rng.random((n, n)) * 255
        view = x.reshape(n // 8, 8, n // 8, 8)
        calls = max(1, (1 << 22) // (n * n))
        fast = medians({
            "blockdct.forward(x)": lambda: blockdct.forward(x),
            "blockdct.forward(x, threads=1)": lambda: blockdct.forward(x, threads=1),
            "scipy dctn": lambda: scipy.fft.dctn(view, norm="ortho", axes=(1, 3), workers=1),
            "scipy dctn, all cores (workers=-1)": lambda: scipy.fft.dctn(view, norm="ortho", axes=(1, 3), workers=-1),
            "np.negative(x)": lambda: np.negative(x),
        }, rounds, calls)
        fast.update(medians({"per-block loop, blockdct.forward": lambda: per_block(x)}, min(rounds, 3), 1))
        for name, t in fast.items():
            print(f"| {n}x{n} | {name} | {1e3 * t:.3f} |")
            rows.append(f'{n},double,"{name}",{1e3 * t:.6f}')
    if csv:
        with open(csv, "w") as f:
            f.write("size,input,candidate,ms\n" + "\n".join(rows) + "\n")


def layouts(rounds):
    """ns per tile of each layout, its ratio to the fastest layout's time on
    the same array (one thread), and the peers on the same arrays."""
    rng = np.random.default_rng(1)
    orders = [("F", "F"), ("C", "F"), ("F", "C"), ("C", "C")]
    print("\n| layouts: blockdct.forward(x, out=o) | dtype | n | threads=1 ns/tile | ÷ fastest layout"
          " | threads=0 ns/tile | np.negative(x) ns/tile | np.copyto(o, x) ns/tile | threads=1 ÷ np.copyto |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for dtype in (np.float64, np.uint8):
        for n in (256, 512, 1024, 2048):
            base = (rng.random((n, n)) * 255).astype(dtype)
            xs = {"C": np.ascontiguousarray(base), "F": np.asfortranarray(base)}
            os_ = {"C": np.empty((n, n)), "F": np.empty((n, n), order="F")}
            expected = blockdct.forward(xs["C"]).tobytes()
            candidates = {}
            for xo, oo in orders:
                x, o = xs[xo], os_[oo]
                blockdct.forward(x, out=o, threads=1)
                assert np.ascontiguousarray(o).tobytes() == expected
                candidates[(xo, oo, 1)] = lambda x=x, o=o: blockdct.forward(x, out=o, threads=1)
                candidates[(xo, oo, 0)] = lambda x=x, o=o: blockdct.forward(x, out=o)
                candidates[(xo, oo, "negative")] = lambda x=x: np.negative(x)
                candidates[(xo, oo, "copyto")] = lambda x=x, o=o: np.copyto(o, x)
            calls = max(1, (1 << 21) // (n * n))
            t = medians(candidates, rounds, calls)
            tiles = n * n / 64
            fastest = min(t[(xo, oo, 1)] for xo, oo in orders)
            for xo, oo in orders:
                one, default = t[(xo, oo, 1)], t[(xo, oo, 0)]
                neg, copy = t[(xo, oo, "negative")], t[(xo, oo, "copyto")]
                print(f"| x {xo}, o {oo} | {np.dtype(dtype).name} | {n} | {1e9 * one / tiles:.1f} | {one / fastest:.2f}"
                      f" | {1e9 * default / tiles:.1f} | {1e9 * neg / tiles:.1f} | {1e9 * copy / tiles:.1f} | {one / copy:.2f} |")


def main():
    args = sys.argv[1:]
    if "--layouts" in args:
        args.remove("--layouts")
        cpus = len(os.sched_getaffinity(0))
        rounds = int(args[0]) if args else 15
        print(f"CPU: {cpu_name()}; this process may run on {cpus} CPU(s); medians of {rounds} interleaved rounds")
        layouts(rounds)
        return
    options = {}
    for flag in ("--sizes", "--csv"):
        if flag in args:
            k = args.index(flag)
            options[flag] = args[k + 1]
            del args[k:k + 2]
    rounds = int(args[0]) if args else 15
    if "--sizes" in options:
        sizes(rounds, [int(n) for n in options["--sizes"].split(",")], options.get("--csv"))
        return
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
    layouts(rounds)


main()
