// cosinv_blocks: the inverse 8x8 DCT of every tile of an array.
#include "block_array_gateway.hpp"

extern "C" BLOCKDCT_MEX_EXPORT void mexFunction(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    runBlockArrayGateway("cosinv_blocks", blockdct::Direction::inverse, plhs, nrhs, prhs);
}
