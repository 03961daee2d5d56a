"""Properties over the arguments hypothesis draws. Whatever the dtype, byte
order, alignment, strides, axes, threads and out, a call gives, byte for
byte, what it gives for a C-contiguous float64 copy of the same values, and
writes nothing but out; every refusal is a TypeError or a ValueError that
writes nothing at all.

Profiles, chosen by BLOCKDCT_HYPOTHESIS_PROFILE: "ci" (the default), fixed
and derandomized with a bounded number of examples; "long", random and
larger, to run by hand. Neither keeps an example database."""
import os
import tempfile

import numpy as np
import pytest

# What hypothesis keeps besides the database (newer versions cache the
# constants they find in the code) goes to a directory of this run's own,
# never into the working directory or the source tree.
storage = tempfile.TemporaryDirectory(prefix="blockdct-hypothesis-")
os.environ.setdefault("HYPOTHESIS_STORAGE_DIRECTORY", storage.name)
hypothesis = pytest.importorskip("hypothesis", reason="needs hypothesis (python3-hypothesis, or the pin in python/constraints.txt)")
from hypothesis import HealthCheck, settings, strategies as st, given  # noqa: E402

import blockdct  # noqa: E402
from blockdct._blockdct import dtypes  # noqa: E402

quiet = [HealthCheck.too_slow, HealthCheck.data_too_large, HealthCheck.filter_too_much]
settings.register_profile("ci", max_examples=300, derandomize=True, database=None, deadline=None,
                          suppress_health_check=quiet)
settings.register_profile("long", max_examples=20000, database=None, deadline=None, suppress_health_check=quiet)
profile_name = os.environ.get("BLOCKDCT_HYPOTHESIS_PROFILE", "ci")
profile = settings.get_profile(profile_name)
long_run = profile_name == "long"

transforms = st.sampled_from([blockdct.forward, blockdct.inverse])
specials = np.array([np.nan, -np.nan, np.inf, -np.inf, 5e-324, -2.2250738585072014e-308, -0.0, 0.0,
                     1.7976931348623157e308, 255.0, 65504.0, 1e-5])
specials = np.concatenate([specials, np.array([0x7FF0000000000001, 0x7FF4000000000000, 0xFFF8000000000123],
                                              np.uint64).view(np.float64)])  # signalling and payload NaNs


@st.composite
def recipes(draw, shape, broadcast=True):
    """Where a view of `shape` lies in a flat buffer: for each axis of the
    array it is cut from, a step (negative: reversed), the elements skipped
    before and after, or stride 0 (broadcast); then the order its axes are
    taken in (a transpose)."""
    order = draw(st.permutations(range(len(shape))))
    cut = [shape[order.index(k)] for k in range(len(shape))]  # the view's shape before the transpose
    axes = []
    for length in cut:
        zero_stride = broadcast and length > 1 and draw(st.integers(0, 5)) == 0
        step = draw(st.sampled_from([1, 1, 2, 3, -1, -2]))
        axes.append((length, step, draw(st.integers(0, 2)), draw(st.integers(0, 2)), zero_stride))
    return order, axes, draw(st.integers(0, 7))  # the last: a byte offset, misaligning most dtypes


def recipe_bytes(recipe, itemsize):
    _, axes, shift = recipe
    elements = 1
    for length, step, before, after, zero_stride in axes:
        elements *= 1 if zero_stride else before + abs(step) * max(length - 1, 0) + 1 + after
    return shift + elements * itemsize


def view_of(raw, dtype, recipe):
    """The view `recipe` describes of the byte buffer raw, as elements of dtype."""
    order, axes, shift = recipe
    dtype = np.dtype(dtype)
    full = [1 if z else before + abs(step) * max(length - 1, 0) + 1 + after
            for length, step, before, after, z in axes]
    count = int(np.prod(full))
    a = raw[shift:shift + count * dtype.itemsize].view(dtype).reshape(full)
    index = []
    for length, step, before, after, zero_stride in axes:
        if zero_stride or length == 0:
            index.append(slice(0, length if not zero_stride else 1))
        elif step > 0:
            index.append(slice(before, before + step * (length - 1) + 1, step))
        else:
            index.append(slice(before - step * (length - 1), before - 1 if before else None, step))
    v = a[tuple(index)]
    if any(z for *_, z in axes):
        v = np.broadcast_to(v, [length for length, *_ in axes])
    return v.transpose(order)


def fill(raw, dtype, seed):
    """Any bit pattern of dtype in raw; for floating dtypes, also the special
    values; bools 0 or 1. Elements straddle raw's ends where the recipe shifts."""
    rng = np.random.default_rng(seed)
    raw[:] = rng.integers(0, 256, raw.size, dtype=np.uint8)
    dtype = np.dtype(dtype)
    if dtype.kind == "b":
        raw &= 1
    elif dtype.kind == "f":
        native = dtype.newbyteorder("=")
        n = raw.size // dtype.itemsize
        values = raw[:n * dtype.itemsize].view(dtype).astype(native)
        pick = rng.random(n) < 0.2
        with np.errstate(over="ignore", invalid="ignore"):
            values[pick] = specials[rng.integers(0, specials.size, pick.sum())].astype(native)
        raw[:n * dtype.itemsize] = values.astype(dtype).view(np.uint8)


@st.composite
def cases(draw):
    """A valid call: (transform, x, the buffer x lies in, keywords, axes as
    normalized, out's buffer and recipe, or None)."""
    ndim = draw(st.integers(2, 5 if long_run else 4))
    tile_axes = draw(st.permutations(range(ndim)))[:2]
    tile = st.sampled_from([8, 16, 0, 8, 24, 32] if long_run else [8, 16, 0, 8])
    shape = [draw(st.sampled_from([1, 2, 3, 1, 2, 0])) for _ in range(ndim)]
    for k in tile_axes:
        shape[k] = draw(tile)
    if 0 in shape[:tile_axes[0]] + shape[tile_axes[0] + 1:] and draw(st.booleans()):
        shape[tile_axes[0]] = draw(st.integers(0, 20))  # an empty array: its tile lengths are not checked
    shape = tuple(shape)
    name = draw(st.sampled_from(dtypes + ("float64",) * 3))  # float64 most: it alone may be out itself
    dtype = np.dtype(name)
    if dtype.itemsize > 1 and draw(st.booleans()):
        dtype = dtype.newbyteorder("S")
    x_recipe = draw(recipes(shape))
    keywords = {}
    if tile_axes != (0, 1) or draw(st.booleans()):
        spelled = [a - ndim if draw(st.booleans()) else a for a in tile_axes]
        keywords["axes"] = draw(st.sampled_from([tuple, list, np.array]))(spelled)
    if draw(st.booleans()):
        keywords["threads"] = draw(st.sampled_from([0, 1, 2, 3, 1024, np.int64(2), np.uint8(1), np.intp(0)]))
    float64_x = dtype == np.float64 and dtype.isnative
    kind = draw(st.sampled_from(["none", "fresh", "itself", "shared"] if float64_x else ["none", "fresh"]))
    out_recipe = None
    if kind == "itself" and not any(z for *_, z in x_recipe[1]):
        out_recipe = x_recipe
    elif kind in ("fresh", "shared"):
        out_recipe = draw(recipes(shape, broadcast=False))
    size = max(recipe_bytes(x_recipe, dtype.itemsize), recipe_bytes(out_recipe, 8) if out_recipe else 0)
    raw = np.empty(size, np.uint8)
    seed = draw(st.integers(0, 2**32 - 1))
    fill(raw, dtype, seed)
    x = view_of(raw, dtype, x_recipe)
    out_raw = None
    if out_recipe is not None:
        out_raw = raw if kind in ("itself", "shared") else np.empty(recipe_bytes(out_recipe, 8), np.uint8)
        if out_raw is not raw:
            fill(out_raw, np.float64, seed + 1)
        keywords["out"] = view_of(out_raw, np.float64, out_recipe)
    return draw(transforms), x, raw, keywords, tile_axes, out_raw, out_recipe


@profile
@given(cases())
def test_every_argument_gives_the_bits_of_a_contiguous_float64_copy(case):
    transform, x, raw, keywords, tile_axes, out_raw, out_recipe = case
    expected = transform(np.array(x, dtype=np.float64, order="C"), axes=tile_axes, threads=1)
    raw_before = raw.copy()
    out_expected = None
    if out_raw is not None:
        out_expected = out_raw.copy()
        view_of(out_expected, np.float64, out_recipe)[...] = expected
    result = transform(x, **keywords)
    assert result.shape == x.shape and result.dtype == np.float64
    assert np.ascontiguousarray(result).tobytes() == expected.tobytes()
    if out_raw is None:
        assert result.flags.c_contiguous
        assert raw.tobytes() == raw_before.tobytes()
    else:
        assert result is keywords["out"]
        # out holds the result, and nothing else of its buffer changed (the
        # buffer x lies in, too, where out shares it).
        assert out_raw.tobytes() == out_expected.tobytes()
        if out_raw is not raw:
            assert raw.tobytes() == raw_before.tobytes()


def cut(x, keywords, tile_axes, data):
    """x, and out with it, cut to a tile length that is no multiple of 8."""
    hypothesis.assume(x.size > 0)
    k = data.draw(st.sampled_from(tile_axes))
    length = data.draw(st.sampled_from([n for n in (1, 4, 7, 9, 12, 15) if n < x.shape[k]] or [x.shape[k]]))
    hypothesis.assume(length % 8)
    index = tuple(slice(0, length) if a == k else slice(None) for a in range(x.ndim))
    if "out" in keywords:
        keywords = {**keywords, "out": keywords["out"][index]}
    return x[index], keywords


def readonly(a):
    a.flags.writeable = False
    return a


bad_outs = [
    lambda s: np.zeros(s, np.float32), lambda s: np.zeros(s, ">f8"), lambda s: np.zeros(s, np.int64),
    lambda s: np.zeros(s + (1,)), lambda s: np.zeros(s[::-1] + (2,)), lambda s: np.broadcast_to(np.zeros(1), s),
    lambda s: readonly(np.zeros(s)), lambda s: np.zeros(s).tolist(), lambda s: memoryview(np.zeros(s)),
]

# What spoils a valid call: each takes (x, keywords, tile_axes, data) and
# gives (x, keywords); out, where there is one, is refused or kept.
faults = {
    "a tile axis not a multiple of 8": cut,
    "a refused dtype": lambda x, kw, ax, d: (np.zeros(x.shape, d.draw(st.sampled_from(
        ["i8", "u8", ">i8", "c16", "c8", "g", "O", "U1", "S1", "M8[s]", "m8[s]", "V8"]))), kw),
    "fewer than two dimensions": lambda x, kw, ax, d: (
        d.draw(st.sampled_from([np.ones(64), np.float64(1.0), np.ones(0), 3.0, [1.0] * 8])), {}),
    "bad axes": lambda x, kw, ax, d: (x, {**kw, "axes": d.draw(st.sampled_from(
        [(ax[0], ax[0]), (0, x.ndim), (-x.ndim - 1, 0), (0,), (0, 1, 2), 0, None, "01", (0.0, 1), (False, True),
         (ax[0], ax[0] - x.ndim), {0: 1, 1: 0}]))}),
    "bad threads": lambda x, kw, ax, d: (x, {**kw, "threads": d.draw(st.sampled_from(
        [True, False, np.True_, -1, 1025, 1 << 70, 2.0, "1", None, np.float64(1), np.int64(-1)]))}),
    "a bad out": lambda x, kw, ax, d: (x, {**kw, "out": d.draw(st.sampled_from(bad_outs))(x.shape)}),
    "an unknown keyword or a second x": lambda x, kw, ax, d: (
        x, {**kw, d.draw(st.sampled_from(["axis", "thread", "x", "y", "output"])): 1}),
}


@profile
@given(cases(), st.sampled_from(sorted(faults)), st.data())
def test_every_refusal_is_a_type_or_value_error_and_writes_nothing(case, fault, data):
    transform, x, raw, keywords, tile_axes, out_raw, _ = case
    x, keywords = faults[fault](x, keywords, tile_axes, data)
    before = [raw.copy()] + ([out_raw.copy()] if out_raw is not None else [])
    out = keywords.get("out")
    out_before = out.tobytes() if isinstance(out, np.ndarray) else None
    x_before = np.asarray(x).tobytes()
    with pytest.raises((TypeError, ValueError)):
        transform(x, **keywords)
    assert raw.tobytes() == before[0].tobytes()
    if out_raw is not None:
        assert out_raw.tobytes() == before[1].tobytes()
    if out_before is not None:
        assert out.tobytes() == out_before
    if x_before is not None:
        assert np.asarray(x).tobytes() == x_before
