// return_mex(X[, zeroed]): a double array of X's size, created and returned
// and nothing else: the host's cost of a MEX file's output. Unfilled
// (mxCreateUninitNumericArray) unless zeroed is given (mxCreateNumericArray).
#include "mex.h"
#include "mex_export.hpp"

extern "C" BLOCKDCT_MEX_EXPORT void mexFunction(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    const mwSize ndims = mxGetNumberOfDimensions(prhs[0]);
    const mwSize* dims = mxGetDimensions(prhs[0]);
    plhs[0] = nrhs > 1 ? mxCreateNumericArray(ndims, dims, mxDOUBLE_CLASS, mxREAL)
                       : mxCreateUninitNumericArray(ndims, dims, mxDOUBLE_CLASS, mxREAL);
}
