// The one definition of both block transforms, of bytes and of doubles; every
// evaluation path is this code over its own vector type V
// (reference_transform.hpp: the same sums as plain loops).
//
// What fixes the bits: T = W*X, then Y = T*W', where W is dctMatrix forward and
// its transpose inverse. Each of the 128 sums starts from its first product and
// adds the other seven in increasing index order, and every product and every
// sum is rounded to double, nothing else. A vector only holds the same sums for
// consecutive rows side by side, one row per lane, so every lane does exactly
// the scalar operations and all paths agree to the last bit. Reordering, fusing
// into FMA or evaluating wider would change outputs: cmake/Arithmetic.cmake
// forbids all three. The loops have constant bounds and are unrolled
// completely (a test checks the machine code for jumps and calls).
//
// Where V rounds to nearest in any mode (its instructions name their
// rounding, whatever MXCSR says), the second stage adds a product of a
// negative weight as its magnitude's product subtracted: the same bits
// (rounding to nearest is symmetric, and a - b is a + (-b), signed zeros
// included), and fewer distinct weights to broadcast. Such a type's
// instructions take no memory operand, so each distinct weight is a
// broadcast of its own (bench/NOTES.md, "Why do bytes take longer than
// doubles, and what was done about it?").
//
// Where Y goes does not touch its bits: its columns are stored as the sums
// hold them (rows in lanes), or, for a row-major output, each square of
// width x width sums is first transposed in registers, so that its vectors
// hold rows of Y, and stored as rows.
//
// V: width (rows per vector), sumsInFlight (second-stage sums advanced side by side), load(p),
// broadcast(x), store(p, v), transpose(a) (a[k] lane l and a[l] lane k exchanged, for k, l below
// width), v * v, v + v, v - v, Mask, nonFinite(v) and Mask | Mask; roundsToNearestInAnyMode says
// whether v * v, v + v and v - v round to nearest whatever the floating-point mode (the kernel may
// then subtract, above; and as bytes make no subnormal, no mode then changes the byte forms' bits:
// Transforms::bytesInAnyMode, transforms_from_kernel.hpp).
// Element: double or std::uint8_t.
#pragma once

#include "coefficient_table.hpp"
#include "direction.hpp"
#include "arithmetic_guards.hpp"

#include <cstddef>
#include <cstdint>

namespace {

using blockdct::dctMatrix;
using blockdct::Direction;
template <Direction d>
constexpr double weight(int a, int b) { return d == Direction::forward ? dctMatrix[a][b] : dctMatrix[b][a]; }

// W by columns, so that the rows in one vector's lanes are consecutive.
template <Direction d>
struct WeightColumns {
    alignas(64) double at[64]; // at[8*i + u] = weight(u, i)
    constexpr WeightColumns() : at() {
        for (int k = 0; k < 64; ++k) at[k] = weight<d>(k % 8, k / 8);
    }
};
template <Direction d>
constexpr WeightColumns<d> weightColumns{};

// A byte's exact value, looked up by the broadcast that feeds its products.
// (Widening the block into doubles first made bytes slower on every x86-64
// path: the transform waited on the widening; bench/NOTES.md, "Why do bytes
// take longer than doubles, and what was done about it?".)
struct ByteValues {
    alignas(64) double at[256]; // 32 whole cache lines
    constexpr ByteValues() : at() {
        for (int b = 0; b < 256; ++b) at[b] = b;
    }
};
constexpr ByteValues byteValues{};
BLOCKDCT_INLINE double valueOf(double x) { return x; }
BLOCKDCT_INLINE double valueOf(std::uint8_t b) { return byteValues.at[b]; }

// How Y is stored: column v at y + yLine*v (columns), or row u at y + yLine*u
// (rows).
enum class Stores { columns, rows };

// Writes Y; returns the lanes in which the first output of a row is not finite.
// X(i, j) is x[i*xRow + j*xColumn] (any layout costs the same: every element
// is read alone).
template <class V, Direction d, Stores stores, class Element>
BLOCKDCT_INLINE typename V::Mask transformBlock(const Element* x, std::ptrdiff_t xRow, std::ptrdiff_t xColumn,
                                                double* y, std::ptrdiff_t yLine) {
    constexpr int groups = 8 / V::width; // group g: rows g*width .. g*width + width-1
    V t[8][groups];                      // t[j][g]: column j of T, rows of group g
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j)
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const V xij = V::broadcast(valueOf(x[i * xRow + j * xColumn]));
#pragma GCC unroll 8
            for (int g = 0; g < groups; ++g) {
                const V product = V::load(&weightColumns<d>.at[8 * i + V::width * g]) * xij;
                t[j][g] = i == 0 ? product : t[j][g] + product;
            }
        }
    // Stored as rows, the sums in flight are whole squares: at least width.
    constexpr int inFlight = stores == Stores::rows && V::sumsInFlight < V::width ? V::width : V::sumsInFlight;
    typename V::Mask notFinite;
#pragma GCC unroll 8
    for (int g = 0; g < groups; ++g)
#pragma GCC unroll 8
        for (int v0 = 0; v0 < 8; v0 += inFlight) {
            V sum[inFlight]; // y[rows of g, column v] for v = v0 ..
#pragma GCC unroll 8
            for (int j = 0; j < 8; ++j)
#pragma GCC unroll 8
                for (int v = v0; v < v0 + inFlight; ++v) {
                    const double w = weight<d>(v, j);
                    const bool subtract = V::roundsToNearestInAnyMode && j > 0 && w < 0;
                    const V product = t[j][g] * V::broadcast(subtract ? -w : w);
                    sum[v - v0] = j == 0 ? product : subtract ? sum[v - v0] - product : sum[v - v0] + product;
                }
            // The first sum is column 0's; read before a transpose moves it.
            const bool firstSums = v0 == 0;
            if (stores == Stores::rows && firstSums)
                notFinite = g == 0 ? V::nonFinite(sum[0]) : notFinite | V::nonFinite(sum[0]);
            if constexpr (stores == Stores::columns) {
#pragma GCC unroll 8
                for (int v = v0; v < v0 + inFlight; ++v) V::store(y + V::width * g + yLine * v, sum[v - v0]);
            } else {
#pragma GCC unroll 8
                for (int b = 0; b < inFlight; b += V::width) {
                    V::transpose(sum + b); // sum[b + k]: row width*g + k, columns v0 + b ..
#pragma GCC unroll 8
                    for (int k = 0; k < V::width; ++k) V::store(y + yLine * (V::width * g + k) + v0 + b, sum[b + k]);
                }
            }
            // Into columns it is read after the stores, which keeps the column
            // forms' machine code as it was measured.
            if (stores == Stores::columns && firstSums)
                notFinite = g == 0 ? V::nonFinite(sum[0]) : notFinite | V::nonFinite(sum[0]);
        }
    return notFinite;
}

} // namespace
