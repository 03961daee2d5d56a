"""Bad arguments are refused with the error the documentation names, before
anything is written: the argument and out come back unchanged."""
import numpy as np
import pytest
from numpy.lib.stride_tricks import as_strided

import blockdct
from conftest import bits, doubles

x8 = doubles((8, 8), 11)

refusals = [
    # (x, keywords, error, words of its message)
    (np.ones((8, 8), complex), {}, TypeError, "x has dtype complex128"),
    (np.ones((8, 8), np.int64), {}, TypeError, "x has dtype int64"),
    (np.ones((8, 8), np.uint64), {}, TypeError, "x has dtype uint64"),
    (np.full((8, 8), None), {}, TypeError, "x has dtype object"),
    (np.full((8, 8), "a"), {}, TypeError, "x has dtype <U1"),
    (np.full((8, 8), b"a"), {}, TypeError, "x has dtype |S1"),
    (np.ones((8, 8), "M8[s]"), {}, TypeError, "x has dtype datetime64[s]"),
    (np.ones(64), {}, ValueError, "x has 1 dimension; it needs at least two"),
    (np.float64(1), {}, ValueError, "x has 0 dimensions"),
    (np.ones((12, 20)), {}, ValueError,
     "x, as handed to this call, is 12-by-20 along axes (0, 1); pad it to 16-by-24 (if it is a chunk of a larger "
     "array, chunk that array in multiples of 8)"),
    (np.ones((3, 8, 12)), {"axes": (1, 2)}, ValueError, "is 8-by-12 along axes (1, 2); pad it to 8-by-16"),
    (np.ones((8, 8, 3)), {"axes": (-1, 0)}, ValueError, "is 3-by-8 along axes (2, 0); pad it to 8-by-8"),
    (np.ones((3, 8, 8)), {}, ValueError,
     "is 3-by-8 along axes (0, 1); pad it to 8-by-8 (if it is a chunk of a larger array, chunk that array in "
     "multiples of 8); if x is a stack of images, its last two axes are whole tiles: pass axes=(1, 2)"),
    (np.ones((2, 5, 16, 24)), {"axes": (0, 2)}, ValueError, "its last two axes are whole tiles: pass axes=(2, 3)"),
    (np.ma.masked_array(x8, x8 > 0), {}, TypeError,
     "x is a masked array (numpy.ma.MaskedArray), whose mask a transform of whole tiles cannot keep; pass "
     "numpy.ma.getdata(x) or x.filled(value)"),
    (np.ma.masked_array(x8), {}, TypeError, "x is a masked array (numpy.ma.MaskedArray)"),
    (x8, {"threads": True}, TypeError, "threads must be an int"),
    (x8, {"threads": np.True_}, TypeError, "threads must be an int"),
    (x8, {"threads": 1.0}, TypeError, "threads must be an int"),
    (x8, {"threads": "2"}, TypeError, "threads must be an int"),
    (x8, {"threads": -1}, ValueError, "threads must be from 0"),
    (x8, {"threads": 1025}, ValueError, "threads must be from 0"),
    (x8, {"threads": 1 << 70}, ValueError, "threads must be from 0"),
    (x8, {"axes": (0, 0)}, ValueError, "axes must be two different axes of x"),
    (x8, {"axes": (0, 2)}, ValueError, "axes must be two different axes of x"),
    (x8, {"axes": (0, -3)}, ValueError, "axes must be two different axes of x"),
    (x8, {"axes": (0,)}, ValueError, "axes must be two different axes of x"),
    (x8, {"axes": (0, 1, 2)}, ValueError, "axes must be two different axes of x"),
    (x8, {"axes": 0}, ValueError, "axes must be two different axes of x"),
    (x8, {"axes": (0.0, 1)}, ValueError, "axes must be two different axes of x"),
    (x8, {"axes": (False, True)}, ValueError, "axes must be two different axes of x"),
    (x8, {"axes": None}, ValueError, "axes must be two different axes of x"),
    (x8, {"axes": "01"}, ValueError, "axes must be two different axes of x"),
    (x8, {"out": np.zeros((8, 8), np.float32)}, TypeError, "out has dtype float32"),
    (x8, {"out": np.zeros((8, 8), ">f8")}, TypeError, "out has dtype >f8"),
    (x8, {"out": [[0.0] * 8] * 8}, TypeError, "out must be a numpy.ndarray"),
    (x8, {"out": np.zeros((8, 16))}, ValueError, "out has shape (8, 16); x has shape (8, 8)"),
    (x8, {"out": np.zeros((8, 8, 1))}, ValueError, "out has shape (8, 8, 1)"),
    (x8, {"out": np.broadcast_to(np.zeros(8), (8, 8))}, ValueError, "out is read-only"),
    (x8, {"out": np.ma.masked_array(np.zeros((8, 8)), np.eye(8))}, TypeError,
     "out is a masked array (numpy.ma.MaskedArray), whose mask a transform of whole tiles cannot keep; pass a "
     "plain ndarray"),
    (x8, {"unknown": 1}, TypeError, "unexpected keyword argument 'unknown'"),
]


@pytest.mark.parametrize("x, keywords, error, words", refusals,
                         ids=[f"{i}: {r[3]}" for i, r in enumerate(refusals)])
def test_bad_arguments_are_refused_and_nothing_is_written(transform, x, keywords, error, words):
    before = bits(x)
    out = keywords.get("out")
    out_before = bits(out) if isinstance(out, np.ndarray) else None
    with pytest.raises(error) as raised:
        transform(x, **keywords)
    if transform is blockdct.inverse:  # its argument is called y
        for x_word in ("x ", "x,", "of x", "(x)", "x.filled"):
            words = words.replace(x_word, x_word.replace("x", "y"))

    assert words in str(raised.value)
    assert f"blockdct.{transform.__name__}" in str(raised.value) or error is TypeError
    assert bits(x) == before
    if out_before is not None:
        assert bits(out) == out_before


out_layouts = [
    # (what, shape, strides in bytes, refused): out is a view of a buffer of doubles
    ("a zero stride", (8, 16), (8, 0), True),
    ("a page repeated (zero page stride)", (8, 8, 2), (64, 8, 0), True),
    ("element (r, c) is (r + 1, c - 1)", (8, 8), (8, 8), True),
    ("element (r, c) is (r + 3, c - 2)", (8, 16), (16, 24), True),
    ("elements sharing bytes", (8, 8), (8, 60), True),
    ("a zero stride on an axis of one", (8, 8, 1), (64, 8, 0), False),
    ("pages interleaved, disjoint by parity", (8, 8, 2), (16, 128, 136), False),
    ("an odd stride on an axis of one", (8, 8, 1, 3), (8, 64, 4, 512), False),
]


@pytest.mark.parametrize("what, shape, strides, refused", out_layouts, ids=[o[0] for o in out_layouts])
def test_an_out_whose_elements_coincide_is_refused_a_disjoint_one_written(transform, what, shape, strides, refused):
    size = sum((n - 1) * s for n, s in zip(shape, strides)) // 8 + 2  # doubles past the last byte out reaches
    buffer = np.full(size, 7.0)
    out = as_strided(buffer, shape, strides)
    x = doubles(shape, 12)
    if refused:
        with pytest.raises(ValueError) as raised:
            transform(x, out=out)
        assert f"blockdct.{transform.__name__}: out has strides that make two elements one" in str(raised.value)
        assert buffer.tobytes() == np.full(size, 7.0).tobytes()
    else:
        assert transform(x, out=out) is out
        assert bits(out) == bits(transform(x))
        written = np.zeros(size * 8, bool)
        as_strided(written, shape + (8,), strides + (1,))[...] = True  # every byte of each element
        assert buffer.view(np.uint8)[~written].tobytes() == np.full(size, 7.0).view(np.uint8)[~written].tobytes()


@pytest.mark.parametrize("shape, axes", [((12, 20), (0, 1)), ((3, 8, 12), (0, 1)), ((8, 8, 3), (2, 0)),
                                         ((8, 3, 16), (0, 1)), ((16, 3, 8), (1, 0))])
def test_a_refused_shape_names_axes_only_where_the_last_two_are_whole_tiles(transform, shape, axes):
    with pytest.raises(ValueError) as raised:
        transform(np.ones(shape), axes=axes)
    assert "pad it to" in str(raised.value) and "axes=(" not in str(raised.value)


def test_wrong_positional_arguments_are_refused(transform):
    with pytest.raises(TypeError):
        transform()
    with pytest.raises(TypeError):
        transform(x8, 1)
    name = "x" if transform is blockdct.forward else "y"
    with pytest.raises(TypeError, match="multiple values"):
        transform(x8, **{name: x8})
    assert bits(transform(**{name: x8})) == bits(transform(x8))


def test_a_refusal_of_threads_comes_before_reading_x(transform):
    with pytest.raises(TypeError, match="threads"):
        transform(np.ones((12, 12)), threads=False)
