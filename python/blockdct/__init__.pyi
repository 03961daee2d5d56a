from typing import Optional, Sequence

import numpy as np
import numpy.typing as npt

__version__: str

def forward(
    x: npt.ArrayLike,
    *,
    threads: int = 0,
    axes: Sequence[int] = (0, 1),
    out: Optional[npt.NDArray[np.float64]] = None,
) -> npt.NDArray[np.float64]: ...
def inverse(
    y: npt.ArrayLike,
    *,
    threads: int = 0,
    axes: Sequence[int] = (0, 1),
    out: Optional[npt.NDArray[np.float64]] = None,
) -> npt.NDArray[np.float64]: ...
