// The reference path, and the only one on targets other than x86.
#include "path_functions.hpp"
#include "transform_kernel.hpp"

BLOCKDCT_DEFINE_PATH(scalarPath, ScalarPack)
