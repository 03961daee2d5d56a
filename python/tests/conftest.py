"""Shared pieces of the package's tests: the reference (the package on each
tile alone, in the plug-ins' own column-major layout), test data, and one
Dask cluster of two worker processes for the whole session."""
import numpy as np
import pytest

import blockdct


def per_tile(fn, x, axes=(0, 1)):
    """fn applied to every 8x8 tile of x on its own, as a Fortran-ordered
    8x8 array, put together in a C-ordered float64 array of x's shape."""
    x = np.asarray(x)
    moved = np.moveaxis(x, axes, (-2, -1))
    result = np.empty(moved.shape)
    rows, columns = moved.shape[-2:]
    for index in np.ndindex(moved.shape[:-2]):
        for r in range(0, rows, 8):
            for c in range(0, columns, 8):
                result[index + (slice(r, r + 8), slice(c, c + 8))] = fn(
                    np.asfortranarray(moved[index + (slice(r, r + 8), slice(c, c + 8))]))
    return np.ascontiguousarray(np.moveaxis(result, (-2, -1), axes))


def bits(a):
    """An array's shape, dtype and bytes in C order: equal only if every bit is."""
    a = np.asarray(a)
    return a.shape, a.dtype.str, np.ascontiguousarray(a).tobytes()


def doubles(shape, seed=1):
    """Doubles of every kind: moderate, wide-ranging, subnormal, NaN, infinite, -0.0."""
    rng = np.random.default_rng(seed)
    x = rng.standard_normal(shape) * 10.0 ** rng.integers(-300, 300, shape)
    specials = np.array([np.nan, np.inf, -np.inf, 5e-324, -0.0, 1e308, 0.0, 255.0])
    pick = rng.random(shape) < 0.1
    x[pick] = specials[rng.integers(0, len(specials), pick.sum())]
    return x


@pytest.fixture(params=[blockdct.forward, blockdct.inverse], ids=["forward", "inverse"])
def transform(request):
    return request.param


@pytest.fixture(scope="session")
def dask_client():
    """A dask.distributed cluster of two worker processes of one thread each."""
    distributed = pytest.importorskip("distributed", reason="needs dask.distributed (python3-distributed)")
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None, silence_logs=40)
    client = distributed.Client(cluster)
    yield client
    client.close()
    cluster.close()
