// cosinv_bytes: the inverse 8x8 DCT of a block of bytes.
#include "one_block_gateway.hpp"

extern "C" BLOCKDCT_MEX_EXPORT void mexFunction(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    runGateway<std::uint8_t>("cosinv_bytes", blockdct::inverseDct8x8, plhs, nrhs, prhs);
}
