"""A user's calls of both functions with every documented argument, by
position and by name: `mypy --strict` must accept every line."""
import numpy as np
import numpy.typing as npt

import blockdct

image = np.zeros((16, 24, 3), np.uint8)
stack = np.zeros((4, 16, 16))
coefficients: npt.NDArray[np.float64] = blockdct.forward(image)
coefficients = blockdct.forward(x=image, threads=0, axes=(0, 1), out=None)
coefficients = blockdct.forward([[0.0] * 8] * 8, threads=1)
coefficients = blockdct.forward(stack, axes=[1, 2], threads=np.int64(2))
out = np.empty((4, 16, 16))
coefficients = blockdct.forward(stack, axes=(-2, -1), out=out)
restored: npt.NDArray[np.float64] = blockdct.inverse(coefficients, axes=(1, 2))
restored = blockdct.inverse(y=coefficients, threads=np.uint8(4), axes=(1, 2), out=stack)
restored = blockdct.inverse(coefficients.astype(np.float32), threads=0, axes=(-2, -1), out=None)
version: str = blockdct.__version__
