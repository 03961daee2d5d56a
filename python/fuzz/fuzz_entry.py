"""libFuzzer, through atheris, on blockdct.forward and blockdct.inverse: the
fuzzer's bytes choose the array (dtype, byte order, shape, strides, offset,
values), axes, threads and out. Every call must either give, byte for byte,
the result for a C-contiguous float64 copy of the same values, writing
nothing but out, or raise TypeError or ValueError and write nothing. Run by
python/fuzz/run_fuzz.sh; arguments after the script's name are libFuzzer's."""
import sys

import atheris
import numpy as np

import blockdct
from blockdct._blockdct import dtypes

refused = ["int64", "uint64", ">i8", "complex128", "complex64", "longdouble", "O", "U1", "S2", "M8[s]", "V4"]
kinds = [np.dtype(d) for d in dtypes] + [np.dtype(d) for d in refused]
lengths = [8, 16, 0, 1, 2, 3, 7, 9, 24]


def strided(raw, fdp, dtype, shape, disjoint):
    """A view of the byte buffer raw with strides from the fuzzer's bytes:
    with disjoint, the axes of a C-ordered block, permuted, stepped and
    reversed, so that no two elements are one; otherwise any strides, zero,
    overlapping or not whole elements. None where it does not fit in raw."""
    item = dtype.itemsize
    if disjoint:
        order = list(range(len(shape)))
        for k in range(len(order) - 1, 0, -1):  # a permutation, from the bytes
            j = fdp.ConsumeIntInRange(0, k)
            order[k], order[j] = order[j], order[k]
        strides = [0] * len(shape)
        span = item * fdp.ConsumeIntInRange(1, 3)
        for k in reversed(order):
            strides[k] = span * (-1 if fdp.ConsumeBool() else 1)
            span *= max(shape[k], 1) * fdp.ConsumeIntInRange(1, 2)
    else:
        strides = [fdp.ConsumeIntInRange(-40, 40) * item + (fdp.ConsumeIntInRange(0, item - 1) if
                                                           fdp.ConsumeIntInRange(0, 7) == 0 else 0) for _ in shape]
    low = sum(s * (n - 1) for s, n in zip(strides, shape) if s < 0 and n > 0)
    offset = -low + fdp.ConsumeIntInRange(0, 7)
    try:
        return np.ndarray(shape, dtype, buffer=raw, offset=offset, strides=strides)
    except (ValueError, TypeError):
        return None


def TestOneInput(data):
    fdp = atheris.FuzzedDataProvider(data)
    transform = blockdct.forward if fdp.ConsumeBool() else blockdct.inverse
    dtype = kinds[fdp.ConsumeIntInRange(0, len(kinds) - 1)]
    if dtype.itemsize > 1 and dtype.kind in "fiu" and fdp.ConsumeIntInRange(0, 3) == 0:
        dtype = dtype.newbyteorder("S")
    ndim = fdp.ConsumeIntInRange(0, 4)
    shape = tuple(lengths[fdp.ConsumeIntInRange(0, 4 if k < 2 else len(lengths) - 1)] for k in range(ndim))
    rng = np.random.default_rng(fdp.ConsumeIntInRange(0, 1 << 30))
    raw = rng.integers(0, 256, 1 << 16, dtype=np.uint8)
    if dtype.kind == "b":
        raw &= 1  # bools as numpy's casts read them
    if dtype.kind in "OUSMV":
        x = np.zeros(shape, dtype)
    else:
        x_disjoint = fdp.ConsumeBool()
        x = strided(raw, fdp, dtype, shape, disjoint=x_disjoint)
        if x is None:
            return
    keywords = {}
    axes = (0, 1)
    choice = fdp.ConsumeIntInRange(0, 4)
    if choice == 1:
        axes = (fdp.ConsumeIntInRange(-ndim - 1, ndim), fdp.ConsumeIntInRange(-ndim - 1, ndim))
        keywords["axes"] = axes if fdp.ConsumeBool() else list(axes)
    elif choice == 2:
        keywords["axes"] = [(0,), (0, 1, 2), None, "01", (0.0, 1), (True, False), np.array([1, 0])][
            fdp.ConsumeIntInRange(0, 6)]
        if isinstance(keywords["axes"], np.ndarray):
            axes = (1, 0)
    choice = fdp.ConsumeIntInRange(0, 3)
    if choice == 1:
        keywords["threads"] = fdp.ConsumeIntInRange(-2, 1030)
    elif choice == 2:
        keywords["threads"] = [True, np.False_, 1.0, "2", None, np.int16(3), 1 << 64][fdp.ConsumeIntInRange(0, 6)]
    out_raw, out_disjoint = None, True
    choice = fdp.ConsumeIntInRange(0, 4)
    if choice in (1, 2, 3):
        # 1: a buffer of its own; 2: x's buffer; 3: x's buffer, any strides
        out_raw = raw if choice > 1 else rng.integers(0, 256, 1 << 14, dtype=np.uint8)
        out_disjoint = choice != 3
        out_dtype = np.dtype("f8") if fdp.ConsumeIntInRange(0, 7) else np.dtype([">f8", "f4", "i8"][
            fdp.ConsumeIntInRange(0, 2)])
        out_shape = shape if fdp.ConsumeIntInRange(0, 7) else shape[::-1] + (1,)
        out = strided(out_raw, fdp, out_dtype, out_shape, disjoint=out_disjoint)
        if out is None:
            return
        if fdp.ConsumeIntInRange(0, 15) == 0:
            out.flags.writeable = False
        keywords["out"] = out
    elif choice == 4 and x.dtype == np.float64 and x.dtype.isnative:
        out_raw, out_disjoint, keywords["out"] = raw, x_disjoint, x

    raw_before = raw.copy()
    out_before = out_raw.copy() if out_raw is not None else None
    try:
        copy = np.array(x, dtype=np.float64, order="C")
    except (TypeError, ValueError):
        copy = None
    try:
        result = transform(x, **keywords)
    except (TypeError, ValueError):
        assert raw.tobytes() == raw_before.tobytes(), "a refused call wrote into x's buffer"
        if out_raw is not None:
            assert out_raw.tobytes() == out_before.tobytes(), "a refused call wrote into out's buffer"
        return
    if "out" in keywords:
        assert result is keywords["out"], "out not returned"
        if not out_disjoint:
            return  # where two elements of out are one, which result it holds is not defined
    expected = transform(copy, axes=tuple(a % ndim for a in axes), threads=1)
    assert np.ascontiguousarray(result).tobytes() == expected.tobytes(), "not the bits of a float64 copy"
    if "out" not in keywords:
        assert raw.tobytes() == raw_before.tobytes(), "x's buffer written"
    else:
        # nothing but out's elements changed in its buffer, nor in x's
        out = keywords["out"]
        view = np.ndarray(out.shape, out.dtype, buffer=out_before,
                          offset=out.__array_interface__["data"][0] - out_raw.ctypes.data, strides=out.strides)
        view[...] = expected
        assert out_raw.tobytes() == out_before.tobytes(), "out's buffer written outside out"
        if out_raw is not raw:
            assert raw.tobytes() == raw_before.tobytes(), "x's buffer written"


if __name__ == "__main__":
    atheris.Setup(sys.argv, TestOneInput)
    atheris.Fuzz()
