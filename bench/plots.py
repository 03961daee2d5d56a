"""The two plots of PERFORMANCE.md, from the benchmarks' own machine-readable
output in one folder (bench/plots.sh gathers it):
  core_benchmark.json  Google Benchmark's JSON from bench/run.sh
                       (--benchmark_out=... --benchmark_out_format=json)
  octave.csv, scipy.csv  bench/whole_image/run.sh ROUNDS SIZES FOLDER
  python.csv           bench/python/run.sh ROUNDS --sizes SIZES --csv FILE
  machine.txt          one line: the machine and the date, for the titles
and writes ns_per_block.png and whole_image.png into the folder above it.
Debian's matplotlib: run with /usr/bin/python3.
usage: /usr/bin/python3 bench/plots.py [DATA_DIR [OUT_DIR]]"""
import csv
import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))
data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "plots", "data")
out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "plots")
with open(os.path.join(data, "machine.txt")) as f:
    machine = f.read().strip()
# The machine line on two lines under the title: the CPU, then the run.
machine = machine.replace("; ", "\n", 1)

PATHS = ["scalar", "sse2", "avx", "avx2", "avx512", "dispatched", "fftw", "loops"]
WIDTH = {"scalar": 64, "sse2": 128, "avx": 256, "avx2": 256, "avx512": 512}
TRANSFORMS = [("forward", "double"), ("forward", "byte"), ("inverse", "double"), ("inverse", "byte")]
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def core_medians(path):
    """ns per block (CPU time, median of the repetitions) by benchmark name;
    None for a benchmark skipped on this CPU."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    medians = {}
    for run in runs:
        name = run.get("run_name", run["name"])
        if run.get("error_occurred"):
            medians.setdefault(name, None)
        elif run.get("run_type") == "aggregate" and run.get("aggregate_name") == "median":
            medians[name] = run["cpu_time"] * UNIT_NS[run.get("time_unit", "ns")]
    return medians


def plot_blocks():
    ns = core_medians(os.path.join(data, "core_benchmark.json"))
    limits = {bits: ns.get(f"flop-limit/{bits}") for bits in (64, 128, 256, 512)}
    with open(os.path.join(data, "core_benchmark.json")) as f:
        dispatched = json.load(f)["context"].get("dispatched")
    fig, ax = plt.subplots(figsize=(10, 5.5))
    group, bar = 1.0, 0.2
    for k, (direction, element) in enumerate(TRANSFORMS):
        xs, ys = [], []
        for i, p in enumerate(PATHS):
            v = ns.get(f"{direction}/{element}/{p}")
            if v is not None:
                xs.append(i * group + (k - 1.5) * bar)
                ys.append(v)
        ax.bar(xs, ys, bar, label=f"{direction}, {element}")
    for i, p in enumerate(PATHS):
        if ns.get(f"forward/double/{p}") is None and p != "dispatched":
            ax.text(i * group, 5, "not run:\nthis CPU\nlacks it", ha="center", fontsize=8)
        bits = WIDTH.get(p)
        if p == "dispatched":
            bits = WIDTH.get(dispatched)
        if bits and limits.get(bits) is not None:
            ax.hlines(limits[bits], i * group - 2 * bar, i * group + 2 * bar, colors="black", linestyles="dashed",
                      zorder=3)
            ax.text(i * group, limits[bits] * 1.02 + 4, f"{bits}-bit limit", ha="center", va="bottom", fontsize=7,
                    zorder=4, bbox={"facecolor": "white", "edgecolor": "none", "pad": 1, "alpha": 0.8})
    labels = [p if p != "fftw" else "FFTW 3" for p in PATHS]
    labels[PATHS.index("dispatched")] = "public functions" + (f"\n({dispatched})" if dispatched else "")
    labels[PATHS.index("loops")] = "plain loops"
    ax.set_xticks([i * group for i in range(len(PATHS))], labels)
    ax.set_ylabel("ns per 8×8 block (CPU time, median)")
    ax.set_title(f"One 8×8 block by path, beside FFTW and each width's flop limit (dashed)\n{machine}", fontsize=9)
    ax.legend(fontsize=8)
    ax.grid(axis="y", alpha=0.3)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "ns_per_block.png"), dpi=110)


def read_csv(name):
    rows = {}
    with open(os.path.join(data, name)) as f:
        for r in csv.DictReader(f):
            rows.setdefault((r["input"], r["candidate"]), []).append((int(r["size"]), float(r["ms"])))
    return rows


def plot_images():
    octave, scipy, python = read_csv("octave.csv"), read_csv("scipy.csv"), read_csv("python.csv")
    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 5), sharey=True)
    def series(rows, ours, loop, floor, peers):
        """ours, the per-block loop and the floor from rows; scipy's dctn from peers."""
        return [(rows, ("double", ours[0]), ours[1], "o-"), (rows, ("double", loop[0]), loop[1], "s--"),
                (rows, ("double", floor[0]), floor[1], "k:"),
                (peers, ("double", "scipy dctn"), "scipy dctn, 1 worker", "^-."),
                (peers, ("double", "scipy dctn, all cores (workers=-1)"), "scipy dctn, workers=-1", "v-.")]

    panels = [
        (left, "Octave, double", series(
            octave, ("cosfwd_blocks", "cosfwd_blocks"), ("per-block loop, cosfwd_reals", "per-block loop of cosfwd_reals"),
            ("-X (host arithmetic)", "-X (the host's floor)"), scipy)),
        (right, "Python (numpy), float64", series(
            python, ("blockdct.forward(x)", "blockdct.forward"),
            ("per-block loop, blockdct.forward", "per-block loop of blockdct.forward"),
            ("np.negative(x)", "np.negative (numpy's floor)"), python)),
    ]
    for ax, title, series in panels:
        for rows, key, label, style in series:
            points = sorted(rows.get(key, []))
            if points:
                ax.plot([n for n, _ in points], [ms for _, ms in points], style, label=label)
        sizes = sorted({n for rows, key, _, _ in series for n, _ in rows.get(key, [])})
        ax.set_xscale("log", base=2)
        ax.set_yscale("log")
        ax.set_xticks(sizes, [f"{n}²" for n in sizes])
        ax.minorticks_off()
        ax.set_xlabel("image size (n×n)")
        ax.set_title(title, fontsize=10)
        ax.grid(alpha=0.3)
        ax.legend(fontsize=8)
    left.set_ylabel("ms per image (median)")
    fig.suptitle(f"Forward transform of a whole image against its size\n{machine}", fontsize=9)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "whole_image.png"), dpi=110)


plot_blocks()
plot_images()
print(os.path.join(out, "ns_per_block.png"), os.path.join(out, "whole_image.png"))
