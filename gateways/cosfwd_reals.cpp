// cosfwd_reals: the forward 8x8 DCT of a block of doubles.
#include "one_block_gateway.hpp"

extern "C" BLOCKDCT_MEX_EXPORT void mexFunction(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    runGateway<double>("cosfwd_reals", blockdct::forwardDct8x8, plhs, nrhs, prhs);
}
