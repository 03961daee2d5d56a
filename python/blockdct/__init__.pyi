from typing import Any, Optional, Sequence, Union, overload

import numpy as np
import numpy.typing as npt
from typing_extensions import deprecated

__version__: str
__all__ = ["forward", "inverse"]

# threads is an int or a numpy integer. A bool is an int to a type checker
# but the functions refuse it (TypeError): the first overload of each takes
# it and is marked deprecated, so that a checker that reports deprecated
# calls (mypy with its "deprecated" error code enabled, pyright) flags it.
_Threads = Union[int, np.integer[Any]]
_Bool = Union[bool, np.bool_]
_Out = Optional[npt.NDArray[np.float64]]

@overload
@deprecated("blockdct.forward refuses a bool for threads (TypeError); give an int")
def forward(
    x: npt.ArrayLike, *, threads: _Bool, axes: Sequence[int] = (0, 1), out: _Out = None
) -> npt.NDArray[np.float64]: ...
@overload
def forward(
    x: npt.ArrayLike, *, threads: _Threads = 0, axes: Sequence[int] = (0, 1), out: _Out = None
) -> npt.NDArray[np.float64]: ...
@overload
@deprecated("blockdct.inverse refuses a bool for threads (TypeError); give an int")
def inverse(
    y: npt.ArrayLike, *, threads: _Bool, axes: Sequence[int] = (0, 1), out: _Out = None
) -> npt.NDArray[np.float64]: ...
@overload
def inverse(
    y: npt.ArrayLike, *, threads: _Threads = 0, axes: Sequence[int] = (0, 1), out: _Out = None
) -> npt.NDArray[np.float64]: ...
