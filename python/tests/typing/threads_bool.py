"""threads=True type-checks as an int but the functions refuse it: a type
checker that reports deprecated calls must flag both lines."""
import numpy as np

import blockdct

blockdct.forward(np.zeros((8, 8)), threads=True)
blockdct.inverse(np.zeros((8, 8)), threads=np.True_)
