// A path's transforms (the four of the public functions, and their strided
// forms for the whole-array layer, into columns and into rows), made from the
// kernel over its vector type V, which also offers any(mask).
//
// NaN outputs agree in everything but sign and payload, which no two CPUs
// agree on: each is written as the one quiet NaN, 0x7FF8000000000000. That
// rewrite runs only when the first output of some row (v = 0) is NaN or
// infinite, which real data almost never makes; every row with a NaN has
// that. While a row of T is finite, its outputs' products (weights of
// magnitude below one times finite values) are finite, and their sums can
// overflow to an infinity but never make NaN. Once the row of T holds a NaN or
// an infinity, every output of the row is NaN or infinite: no weight is zero.
// So 8 outputs are checked, not 64, and by their bits.
#pragma once

#include "transform_kernel.hpp"
#include "path_table.hpp"

namespace {

// The straight-line transform of doubles; says whether some output may be NaN.
template <class V, Direction d>
BLOCKDCT_NOINLINE bool transformReals(const double* x, double* y) {
    return V::any(transformBlock<V, d, Stores::columns>(x, 1, 8, y, 8));
}

// The rewrite: almost never needed, so plain, and a function of its own, which
// leaves the function around the transform no work but a call and a test.
// NaN: all exponent bits and some fraction bit set. Y(u, v) at y[u*yRow + v*yColumn].
BLOCKDCT_NOINLINE void writeOneNan(double* y, std::ptrdiff_t yRow = 1, std::ptrdiff_t yColumn = 8) {
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double& e = y[yRow * u + yColumn * v];
            if ((bitsOf(e) & ~(std::uint64_t{1} << 63)) > exponentBits) std::memcpy(&e, &quietNanBits, sizeof e);
        }
}
template <class V, Direction d>
void realsWithOneNan(const double* x, double* y) {
    if (transformReals<V, d>(x, y)) writeOneNan(y);
}
// Any layout, for the whole-array layer, which reads a tile where it lies
// and writes it straight into its output, by columns or by rows.
template <class V, Direction d, Stores s>
BLOCKDCT_NOINLINE bool transformStridedReals(const double* x, std::ptrdiff_t xRow, std::ptrdiff_t xColumn, double* y,
                                             std::ptrdiff_t yLine) {
    return V::any(transformBlock<V, d, s>(x, xRow, xColumn, y, yLine));
}
template <class V, Direction d, Stores s>
void stridedRealsWithOneNan(const double* x, std::ptrdiff_t xRow, std::ptrdiff_t xColumn, double* y,
                            std::ptrdiff_t yLine) {
    if (transformStridedReals<V, d, s>(x, xRow, xColumn, y, yLine))
        s == Stores::columns ? writeOneNan(y, 1, yLine) : writeOneNan(y, yLine, 1);
}
// Bytes in any layout, likewise. 0..255 never give a NaN: no check.
template <class V, Direction d, Stores s>
BLOCKDCT_INLINE void transformStridedBytes(const std::uint8_t* x, std::ptrdiff_t xRow, std::ptrdiff_t xColumn,
                                           double* y, std::ptrdiff_t yLine) {
    transformBlock<V, d, s>(x, xRow, xColumn, y, yLine);
}
template <class V, Direction d>
void transformBytes(const std::uint8_t* x, double* y) {
    transformStridedBytes<V, d, Stores::columns>(x, 1, 8, y, 8);
}

template <class V, Direction d, Stores s>
constexpr blockdct::StridedForms stridedFormsOf() {
    return {stridedRealsWithOneNan<V, d, s>, transformStridedBytes<V, d, s>};
}

// ByteV: the vector type of the two byte forms the public functions call, if
// not V. The whole-array layer holds the default mode around all its tiles,
// so its strided byte forms take V, whose plain instructions are faster.
template <class V, class ByteV, Direction d>
constexpr blockdct::DirectionTransforms<d> directionTransformsOf() {
    return {transformBytes<ByteV, d>, realsWithOneNan<V, d>, stridedFormsOf<V, d, Stores::columns>(),
            stridedFormsOf<V, d, Stores::rows>()};
}
template <class V, class ByteV = V>
constexpr blockdct::Transforms transformsOf() {
    return {directionTransformsOf<V, ByteV, Direction::forward>(), directionTransformsOf<V, ByteV, Direction::inverse>(),
            ByteV::roundsToNearestInAnyMode};
}

} // namespace
