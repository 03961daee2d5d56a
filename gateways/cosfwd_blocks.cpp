// cosfwd_blocks: the forward 8x8 DCT of every tile of an array.
#include "block_array_gateway.hpp"

extern "C" BLOCKDCT_MEX_EXPORT void mexFunction(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    runBlockArrayGateway("cosfwd_blocks", blockdct::Direction::forward, plhs, nrhs, prhs);
}
