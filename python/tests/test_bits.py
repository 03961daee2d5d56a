"""Every tile of every layout, dtype and choice of axes is bit for bit the
transform of that tile alone; out= is written in place; empty arrays give
empty results."""
import importlib.metadata
import os
import sys

import numpy as np
import pytest

import blockdct
from blockdct._blockdct import dtypes
from conftest import bits, doubles, per_tile


def test_the_installed_package_is_tested():
    # The tests run against the wheel installed into a venv, never the sources.
    assert os.path.realpath(blockdct.__file__).startswith(os.path.realpath(sys.prefix))
    assert blockdct.__version__


def test_the_wheel_is_one_of_the_stable_abi_for_cpython_3_9_on():
    # One module of the limited API serves every CPython from 3.9 on: the
    # module's name and the installed wheel's tags say so.
    assert blockdct._blockdct.__file__.endswith(".abi3.so")
    wheel = importlib.metadata.distribution("blockdct").read_text("WHEEL")
    tags = [line.split(":", 1)[1].strip() for line in wheel.splitlines() if line.startswith("Tag:")]
    assert tags and all(t.startswith("cp39-abi3-") for t in tags), tags


def test_a_tile_is_the_matlab_matrix_rows_along_the_first_axis():
    # A ramp down the rows (x[i, j] = i): its energy is in the first column
    # of coefficients, Y(:, 1) of the MATLAB matrix, none in the first row.
    x = np.repeat(np.arange(8.0)[:, None], 8, axis=1)
    y = blockdct.forward(x)
    assert abs(y[1, 0]) > 1 and np.abs(y[:, 1:]).max() < 1e-12


big = doubles((64, 48, 3))
layouts = {
    "C order": lambda: big[:, :, 0].copy(),
    "Fortran order": lambda: np.asfortranarray(big[:, :, 0]),
    "transposed": lambda: big[:48, :, 1].T,
    "rows reversed": lambda: big[::-1, :, 0],
    "columns reversed": lambda: big[:, ::-1, 2],
    "both reversed, Fortran order": lambda: np.asfortranarray(big[:, :, 1])[::-1, ::-1],
    "every other row and third column": lambda: np.ascontiguousarray(np.tile(big[:, :, 0], (1, 2)))[::2, ::3][:, :24],
    "a view inside a larger array": lambda: big[8:40, 16:48, 1],
    "pages interleaved (H x W x 3, default axes)": lambda: big,
    "pages reversed": lambda: big[:, :, ::-1],
    "broadcast rows (stride 0)": lambda: np.broadcast_to(big[:1, :, 0], (16, 48)),
    "one tile": lambda: big[:8, :8, 0].copy(),
    "a list of lists": lambda: big[:8, :16, 0].tolist(),
}


@pytest.mark.parametrize("layout", layouts)
def test_every_layout_equals_each_tile_alone(transform, layout):
    x = layouts[layout]()
    before = bits(x)
    y = transform(x)
    assert bits(y) == bits(per_tile(transform, x))
    assert y.flags.c_contiguous and y.dtype == np.float64
    assert bits(x) == before


def random_of(dtype, shape, seed):
    rng = np.random.default_rng(seed)
    dtype = np.dtype(dtype)
    if dtype == np.float16:
        return rng.integers(0, 1 << 16, shape, dtype=np.uint16).view(np.float16)  # every bit pattern
    if dtype == np.float64:
        return doubles(shape, seed)
    if dtype == np.float32:
        with np.errstate(over="ignore"):
            return doubles(shape, seed).astype(np.float32)
    if dtype == np.bool_:
        return rng.random(shape) < 0.5
    info = np.iinfo(dtype)
    return rng.integers(info.min, info.max, shape, dtype=dtype, endpoint=True)


byte_transform = ["uint8", "bool"]
converted = [d for d in dtypes if d not in byte_transform + ["float64"]]


@pytest.mark.parametrize("dtype", converted)
def test_other_types_are_their_exact_doubles(transform, dtype):
    x = random_of(dtype, (24, 32), 3)
    assert bits(transform(x)) == bits(transform(x.astype(np.float64)))
    assert bits(transform(x[::-1].T)) == bits(per_tile(transform, x[::-1].T.astype(np.float64)))


@pytest.mark.parametrize("dtype", byte_transform)
def test_bytes_and_bools_go_through_the_byte_transform(transform, dtype):
    x = random_of(dtype, (24, 32), 4)
    assert bits(transform(x)) == bits(per_tile(transform, x))
    assert bits(transform(x.T)) == bits(per_tile(transform, x.T.astype(np.uint8)))


def test_a_bool_view_of_any_bytes_reads_each_nonzero_byte_as_true(transform):
    raw = random_of(np.uint8, (16, 24), 12)
    assert bits(transform(raw.view(np.bool_))) == bits(transform(raw != 0))


@pytest.mark.parametrize("dtype", [">f8", ">i4", ">f2"])
def test_swapped_byte_order_gives_the_same_bits(transform, dtype):
    x = random_of(np.dtype(dtype).newbyteorder("="), (16, 16), 5)
    assert bits(transform(x.astype(dtype))) == bits(transform(x))


axes_cases = [
    ((3, 16, 24), (1, 2)),
    ((16, 24, 3), (-3, -2)),
    ((16, 24), (1, 0)),  # tile rows along the second axis: every tile transposed
    ((2, 16, 3, 8, 2), (1, 3)),  # three extra axes: looped over, or folded into pages
    ((2, 16, 3, 8, 2), (3, 1)),
    ((4, 5, 8, 8), [-1, 2]),
    ((8, 4, 8), np.array([2, 0])),
]


@pytest.mark.parametrize("shape, axes", axes_cases)
def test_axes_name_the_tile_rows_and_columns(transform, shape, axes):
    x = doubles(shape, 6)
    for view in (x, np.asfortranarray(x), x[(slice(None, None, -1),) * x.ndim]):
        assert bits(transform(view, axes=axes)) == bits(per_tile(transform, view, axes=tuple(axes)))


def out_layouts(shape):
    padded = np.full((shape[0] * 2, shape[1] * 3), 7.0)
    return {
        "C": np.full(shape, 7.0),
        "Fortran": np.full(shape, 7.0, order="F"),
        "strided view": padded[::2, ::3],
        "reversed view": padded[:shape[0], :shape[1]][::-1, ::-1],
        "transposed": np.full(shape[::-1], 7.0).T,
        # Not whole elements apart: where numpy aligns doubles to 4 bytes
        # (i686), this out counts as aligned.
        "12-byte strides": np.ndarray(shape, np.float64, np.full(shape[0] * shape[1] * 12, 0, np.uint8),
                                      strides=(12 * shape[1], 12)),
    }


@pytest.mark.parametrize("which", list(out_layouts((8, 8))))
def test_out_of_any_strides_is_written_and_returned(transform, which):
    x = doubles((32, 24), 7)
    out = out_layouts(x.shape)[which]
    assert transform(x, out=out) is out
    assert bits(out) == bits(transform(x))


def test_out_is_returned_without_a_reference_kept_and_none_is_no_out(transform):
    x = doubles((32, 24), 7)
    out = np.empty(x.shape)
    before = sys.getrefcount(out)
    for _ in range(10):
        transform(x, out=out)
    assert sys.getrefcount(out) == before
    y = transform(x, out=None)
    assert y is not x and bits(y) == bits(transform(x))


@pytest.mark.parametrize("out_shape, order", [((4, 3, 16, 8), (1, 0, 2, 3)), ((16, 8, 3, 4), (2, 3, 0, 1)),
                                              ((3, 8, 4, 16), (0, 2, 3, 1))])
def test_out_with_the_pages_laid_out_otherwise_than_x(transform, out_shape, order):
    x = doubles((3, 4, 16, 8), 13)
    out = np.full(out_shape, 7.0).transpose(order)
    transform(x, axes=(2, 3), out=out)
    assert bits(out) == bits(transform(x, axes=(2, 3)))


def test_out_may_be_the_input_itself_or_overlap_it(transform):
    x = doubles((32, 48), 8)
    expected = transform(x)
    y = x.copy()
    assert transform(y, out=y) is y
    assert bits(y) == bits(expected)
    # out shares memory with x in another layout: the results are as if x
    # had been read whole first.
    z = x.copy()
    assert bits(transform(z, out=z.T.copy().T)) == bits(expected)
    w = np.concatenate([x, x])
    transform(w[8:40], out=w[:32])
    assert bits(w[:32]) == bits(transform(np.concatenate([x, x])[8:40]))
    v = x.copy()
    transform(v.T, out=v.T[::-1])  # the same elements, in another order
    assert bits(v.T[::-1]) == bits(transform(x.T))


@pytest.mark.parametrize("shape", [(0, 0), (0, 8), (8, 0), (0, 5, 3), (3, 0, 12), (12, 0), (5, 3, 0)])
def test_empty_arrays_give_empty_float64_arrays_of_their_shape(transform, shape):
    for dtype in (np.float64, np.uint8, np.int32):
        y = transform(np.empty(shape, dtype))
        assert y.shape == shape and y.dtype == np.float64
    out = np.empty(shape)
    assert transform(np.empty(shape), out=out) is out


@pytest.mark.parametrize("threads", [0, 1, 2, 3, 7, 1024])
def test_the_thread_count_changes_no_bit(transform, threads):
    x = doubles((512, 320), 9)  # 2,560 tiles: enough to be split
    assert bits(transform(x, threads=threads)) == bits(transform(x, threads=1))
    assert bits(transform(x.T, threads=threads)) == bits(transform(x.T, threads=1))


def test_the_help_examples_give_what_they_show(transform):
    import doctest
    test = doctest.DocTestParser().get_doctest(transform.__doc__, {}, transform.__name__, None, 0)
    runner = doctest.DocTestRunner()
    runner.run(test)
    assert test.examples and runner.failures == 0
