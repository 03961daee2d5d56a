// The 8x8 orthonormal DCT-II matrix: blockdct::dctMatrix[k][n], row k =
// frequency, column n = sample position.
//
// These 64 doubles are the definition of the transform's output bits: every
// product in both stages of both directions takes one of them, so they are
// written out entry by entry and never recomputed. They are not the doubles
// nearest to 0.5*cos(pi*(2n+1)*k/16) (and 1/sqrt(8) in row 0): they follow a
// double-precision evaluation of that formula, carry three entries one unit in
// the last place away even from that, and entries the formula makes equal in
// magnitude differ in their last bits. Deriving any entry from another, or from
// the formula, changes results. Hexadecimal literals make each entry exact
// independently of the compiler's decimal conversion.
#pragma once

namespace blockdct {

inline constexpr double dctMatrix[8][8] = {
    {0x1.6a09e667f3bccp-2, 0x1.6a09e667f3bccp-2, 0x1.6a09e667f3bccp-2, 0x1.6a09e667f3bccp-2,
     0x1.6a09e667f3bccp-2, 0x1.6a09e667f3bccp-2, 0x1.6a09e667f3bccp-2, 0x1.6a09e667f3bccp-2},
    {0x1.f6297cff75cb0p-2, 0x1.a9b66290ea1a3p-2, 0x1.1c73b39ae68c9p-2, 0x1.8f8b83c69a60dp-4,
     -0x1.8f8b83c69a608p-4, -0x1.1c73b39ae68c6p-2, -0x1.a9b66290ea1a4p-2, -0x1.f6297cff75cb0p-2},
    {0x1.d906bcf328d46p-2, 0x1.87de2a6aea964p-3, -0x1.87de2a6aea962p-3, -0x1.d906bcf328d46p-2,
     -0x1.d906bcf328d47p-2, -0x1.87de2a6aea96dp-3, 0x1.87de2a6aea967p-3, 0x1.d906bcf328d44p-2},
    {0x1.a9b66290ea1a3p-2, -0x1.8f8b83c69a608p-4, -0x1.f6297cff75cb0p-2, -0x1.1c73b39ae68c8p-2,
     0x1.1c73b39ae68c5p-2, 0x1.f6297cff75cb2p-2, 0x1.8f8b83c69a5fep-4, -0x1.a9b66290ea199p-2},
    {0x1.6a09e667f3bcdp-2, -0x1.6a09e667f3bccp-2, -0x1.6a09e667f3bcep-2, 0x1.6a09e667f3bcbp-2,
     0x1.6a09e667f3bcep-2, -0x1.6a09e667f3bc5p-2, -0x1.6a09e667f3bc9p-2, 0x1.6a09e667f3bc4p-2},
    {0x1.1c73b39ae68c9p-2, -0x1.f6297cff75cb0p-2, 0x1.8f8b83c69a60cp-4, 0x1.a9b66290ea1a6p-2,
     -0x1.a9b66290ea1a2p-2, -0x1.8f8b83c69a641p-4, 0x1.f6297cff75cafp-2, -0x1.1c73b39ae68c2p-2},
    {0x1.87de2a6aea964p-3, -0x1.d906bcf328d47p-2, 0x1.d906bcf328d44p-2, -0x1.87de2a6aea965p-3,
     -0x1.87de2a6aea971p-3, 0x1.d906bcf328d4cp-2, -0x1.d906bcf328d49p-2, 0x1.87de2a6aea924p-3},
    {0x1.8f8b83c69a60dp-4, -0x1.1c73b39ae68c8p-2, 0x1.a9b66290ea1a6p-2, -0x1.f6297cff75cb2p-2,
     0x1.f6297cff75cb0p-2, -0x1.a9b66290ea198p-2, 0x1.1c73b39ae68dcp-2, -0x1.8f8b83c69a598p-4},
};

} // namespace blockdct
