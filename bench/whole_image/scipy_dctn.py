"""The peer: scipy.fft.dctn(..., norm='ortho', axes=(1, 3)) on the
(H/8, 8, W/8, 8) view of an H x W image, double and uint8, at 512 and 2048;
medians of interleaved rounds, in ms. Run with Debian's /usr/bin/python3.
usage: scipy_dctn.py [ROUNDS [SIZES [CSV]]]: SIZES comma-separated (default
512,2048); CSV, a file that also gets every median as size,input,candidate,ms."""
import sys
import time

import numpy as np
import scipy.fft

rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 15
sizes = [int(n) for n in sys.argv[2].split(",")] if len(sys.argv) > 2 else [512, 2048]
csv = open(sys.argv[3], "w") if len(sys.argv) > 3 else None
if csv:
    csv.write("size,input,candidate,ms\n")
rng = np.random.default_rng(1)
print(f"| size | input | candidate | ms (median of {rounds} rounds) |")
print("|---|---|---|---:|")
for n in sizes:
    reals = rng.random((n, n)) * 255
    images = {"double": reals, "uint8": reals.astype(np.uint8)}
    cands = [(kind, workers) for kind in images for workers in (1, -1)]
    reps = 20 if n <= 512 else 3
    times = {c: [] for c in cands}
    for _ in range(rounds):
        for kind, workers in cands:
            view = images[kind].reshape(n // 8, 8, n // 8, 8)
            start = time.perf_counter()
            for _ in range(reps):
                scipy.fft.dctn(view, norm="ortho", axes=(1, 3), workers=workers)
            times[(kind, workers)].append((time.perf_counter() - start) / reps)
    for kind, workers in cands:
        label = "scipy dctn" + (", all cores (workers=-1)" if workers == -1 else "")
        ms = 1e3 * np.median(times[(kind, workers)])
        print(f"| {n}x{n} | {kind} | {label} | {ms:.3f} |")
        if csv:
            csv.write(f'{n},{kind},"{label}",{ms:.6f}\n')
if csv:
    csv.close()
