"""The orthonormal 8x8 DCT-II of every 8x8 tile of a numpy array, and its
inverse, bit for bit as the MATLAB and Octave plug-ins (cosfwd_blocks,
cosinv_blocks) give it.

    y = blockdct.forward(x, threads=0, axes=(0, 1), out=None)
    x = blockdct.inverse(y, threads=0, axes=(0, 1), out=None)

See help(blockdct.forward).
"""
from ._blockdct import __version__, forward, inverse

# Pickle finds a function by its __module__ and name: these name the
# package, so that pickled calls (dask.distributed, multiprocessing, joblib)
# refer to blockdct.forward, whatever module defines it.
forward.__module__ = inverse.__module__ = __name__

__all__ = ["forward", "inverse"]
