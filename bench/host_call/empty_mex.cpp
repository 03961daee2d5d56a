// The floor of a plug-in call: only the three host calls every plug-in makes
// on the road of a call (the argument's data, a new 8x8 real double array,
// that array's data), and no transform. The host-call benchmark times each
// plug-in against it.
#include "mex.h"

#include "mex_export.hpp"

extern "C" BLOCKDCT_MEX_EXPORT void mexFunction(int, mxArray* plhs[], int, const mxArray* prhs[]) {
    const void* volatile input = mxGetPr(prhs[0]);
    const mwSize dims[2] = {8, 8};
    plhs[0] = mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, mxREAL);
    double* volatile output = mxGetPr(plhs[0]);
    (void)input;
    (void)output;
}
