// Orthonormal 8x8 DCT-II of one block, and its inverse, bit for bit the same on
// every machine.
//
// A block is 64 elements in column-major order: element (r, c) at index r + 8*c.
// forwardDct8x8 computes Y = C*X*C', inverseDct8x8 computes X = C'*Y*C, with C
// the dctMatrix of coefficient_table.hpp. Bytes are taken as their values 0..255,
// with no level shift, scaling or rounding of the result. The input is read only;
// input and output must not overlap.
#pragma once

#include <cstdint>

namespace blockdct {

void forwardDct8x8(const std::uint8_t* input, double* output);
void forwardDct8x8(const double* input, double* output);
void inverseDct8x8(const std::uint8_t* input, double* output);
void inverseDct8x8(const double* input, double* output);

} // namespace blockdct
