// The one definition of both block transforms; every evaluation path is this
// code over its own vector type.
//
// What fixes the bits: T = W*X, then Y = T*W', where W is dctMatrix forward and
// its transpose inverse. Each of the 128 sums starts from its first product and
// adds the other seven in increasing index order, and every product and every
// sum is rounded to double, nothing else. A vector only holds the same sums for
// consecutive rows side by side, one row per lane, so every lane does exactly
// the scalar operations and all paths agree to the last bit. Reordering, fusing
// into FMA or evaluating wider would change outputs: cmake/Arithmetic.cmake
// forbids all three, and the pragmas below forbid fusing wherever a compiler
// has such a pragma, for builds of these files that do not take our options.
// NaN outputs then agree in everything but sign and payload, which no two CPUs
// agree on: each is written as the one quiet NaN, 0x7FF8000000000000.
//
// That rewrite runs only when the first output of some row (v = 0) is NaN or
// infinite, which real data almost never makes; every row with a NaN has
// that. While a row of T is finite, its outputs' products (weights of
// magnitude below one times finite values) are finite, and their sums can
// overflow to an infinity but never make NaN. Once the row of T holds a NaN or
// an infinity, every output of the row is NaN or infinite: no weight is zero.
// So 8 outputs are checked, not 64, and by their bits: nothing compares a NaN
// (Clang, for one, turns quiet comparisons into signalling ones).
//
// The loops have constant bounds and are unrolled completely (the core's build
// makes sure of that in every build type, and a test checks the machine code
// for jumps): the compiled transform is straight-line, with every coefficient
// a compile-time constant. The NaN rewrite is a function around it.
//
// A vector type V offers: width; together (how many sums of the second stage
// advance side by side); shortAddresses (see Windows); load(p) (width
// doubles aligned to 32 bytes: weights, or T); broadcast(x); store(p, v);
// v * v; v + v; a Mask type with m | m, nonFinite(a) (lanes where a is NaN or
// infinite) and any(m); widen(bytes, doubles) (64 bytes to their exact values).
#pragma once

#include "coefficient_table.hpp"
#include "transform_paths.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "the block transforms must not be built with fast-math: it changes their results"
#endif
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#define BLOCKDCT_INLINE __forceinline
#define BLOCKDCT_NOINLINE __declspec(noinline)
#else
#define BLOCKDCT_INLINE inline __attribute__((always_inline))
#define BLOCKDCT_NOINLINE __attribute__((noinline))
#endif

// Internal linkage: each path's file gets its own copy, compiled for that path's
// instruction set, so the linker can never mix copies of different paths.
namespace {

constexpr std::uint64_t quietNanBits = 0x7FF8000000000000;
inline double quietNan() {
    double nan;
    std::memcpy(&nan, &quietNanBits, sizeof nan);
    return nan;
}
// NaN and infinity are told by their bits, not by comparisons (see the header).
constexpr std::uint64_t exponentBits = 0x7FF0000000000000;
inline std::uint64_t bitsOf(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

enum class Direction { forward, inverse };

template <Direction direction>
constexpr double weight(int a, int b) {
    return direction == Direction::forward ? dctMatrix[a][b] : dctMatrix[b][a];
}

// Both stages' weights in the order the code reads them: first the first
// stage's by column (entry 8*i + u is weight(u, i), so that the rows of one
// vector's lanes are consecutive), then each second-stage weight(v, j) once for
// every lane (entry 64 + (8*j + v)*width + lane).
template <Direction direction, int width>
constexpr std::array<double, 64 + 64 * width> weightsInReadingOrder() {
    std::array<double, 64 + 64 * width> table{};
    for (int i = 0; i < 8; ++i)
        for (int u = 0; u < 8; ++u) table[8 * i + u] = weight<direction>(u, i);
    for (int j = 0; j < 8; ++j)
        for (int v = 0; v < 8; ++v)
            for (int lane = 0; lane < width; ++lane) table[64 + (8 * j + v) * width + lane] = weight<direction>(v, j);
    return table;
}
template <Direction direction, int width>
alignas(32) constexpr std::array<double, 64 + 64 * width> weightTable = weightsInReadingOrder<direction, width>();

// Where the code finds what it reads. An instruction that names a constant
// address, or a place far into the input or the stack, is three bytes longer
// than one that names a register and a one-byte offset, and the SSE2
// transforms run as fast as the CPU takes in their code: for a vector type
// with shortAddresses, each 256-byte window of the weight table, of the input
// and of T has a register pointing at its middle. The empty asm statements
// hide what those registers hold, so that the compiler cannot fold them back
// into constant addresses; the weights' afresh for each column of T and each
// group of sums, so that it does not load every weight once and keep it,
// spilled to the stack, for all the groups either.
template <int size, bool inRegisters>
struct Windows {
    static constexpr int count = inRegisters ? size / 32 : 0;
    const double* first;
    const double* middle[count > 0 ? count : 1];

    BLOCKDCT_INLINE explicit Windows(const double* array) : first(array) {
#pragma GCC unroll 16
        for (int w = 0; w < count; ++w) middle[w] = array + 32 * w + 16;
        hide();
    }
    BLOCKDCT_INLINE void hide() {
#if defined(__GNUC__)
#pragma GCC unroll 16
        for (int w = 0; w < count; ++w) asm("" : "+r"(middle[w]));
#endif
    }
    BLOCKDCT_INLINE const double* at(int k) const {
        if constexpr (count > 0) return middle[k / 32] + (k % 32 - 16);
        return first + k;
    }
};

// Returns the lanes in which some output may be NaN.
template <class V, Direction direction>
BLOCKDCT_INLINE typename V::Mask transformBlock(const double* x, double* y) {
    constexpr int groups = 8 / V::width; // rows u = g*width .. g*width+width-1
    Windows<64 + 64 * V::width, V::shortAddresses> weights(weightTable<direction, V::width>.data());
    const Windows<64, V::shortAddresses> input(x);
    // T, column-major. Where the registers hold no more than a column, T goes
    // to memory anyway, and this way it is read through short addresses; the
    // other paths keep it in registers.
    alignas(32) double tColumns[64];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        weights.hide();
        V t[groups]; // t[g]: those rows of column j of T
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const V element = V::broadcast(*input.at(i + 8 * j)); // shared by every row group
#pragma GCC unroll 8
            for (int g = 0; g < groups; ++g) {
                const V product = V::load(weights.at(8 * i + V::width * g)) * element;
                t[g] = i == 0 ? product : t[g] + product;
            }
        }
#pragma GCC unroll 8
        for (int g = 0; g < groups; ++g) V::store(tColumns + 8 * j + V::width * g, t[g]);
    }
    const Windows<64, V::shortAddresses> tRead(tColumns);
    // The second stage's sums of a row group advance together, one product
    // each per column of T: independent additions in flight, not one chain.
    // At most half as many as there are vector registers, or they spill; the
    // vector type says how many (V::together).
    constexpr int together = V::together;
    typename V::Mask nanPossible; // see the header
#pragma GCC unroll 8
    for (int g = 0; g < groups; ++g) {
#pragma GCC unroll 8
        for (int v0 = 0; v0 < 8; v0 += together) {
            V sum[together];
            weights.hide();
#pragma GCC unroll 8
            for (int j = 0; j < 8; ++j) {
#pragma GCC unroll 8
                for (int v = v0; v < v0 + together; ++v) {
                    const V t = V::load(tRead.at(8 * j + V::width * g));
                    const V product = t * V::load(weights.at(64 + (8 * j + v) * V::width));
                    sum[v - v0] = j == 0 ? product : sum[v - v0] + product;
                }
            }
#pragma GCC unroll 8
            for (int v = v0; v < v0 + together; ++v) V::store(y + V::width * g + 8 * v, sum[v - v0]);
            if (v0 == 0) nanPossible = g == 0 ? V::nonFinite(sum[0]) : nanPossible | V::nonFinite(sum[0]);
        }
    }
    return nanPossible;
}

// The straight-line transform of doubles; says whether some output may be NaN.
template <class V, Direction direction>
BLOCKDCT_NOINLINE bool transformReals(const double* x, double* y) {
    return V::any(transformBlock<V, direction>(x, y));
}

// Around it, the rewrite of NaN outputs: almost never needed, so plain, and a
// function of its own, which leaves the function around the transform no work
// but a call and a test. NaN: all exponent bits and some fraction bit set.
BLOCKDCT_NOINLINE void writeOneNan(double* y) {
    for (int k = 0; k < 64; ++k)
        if ((bitsOf(y[k]) & ~(std::uint64_t{1} << 63)) > exponentBits) y[k] = quietNan();
}
template <class V, Direction direction>
void realsWithOneNan(const double* x, double* y) {
    if (transformReals<V, direction>(x, y)) writeOneNan(y);
}

template <class V, Direction direction>
void transformBytes(const std::uint8_t* x, double* y) {
    alignas(32) double widened[64];
    V::widen(x, widened);
#if defined(__GNUC__)
    // Broadcast from memory, as for doubles: left to itself, GCC takes each
    // element out of the widened registers instead, with a shuffle apiece.
    asm("" : : "r"(widened) : "memory");
#endif
    transformBlock<V, direction>(widened, y); // 0..255 never give a NaN: no check
}

template <class V>
constexpr blockdct::Transforms transformsOf() {
    return {transformBytes<V, Direction::forward>, realsWithOneNan<V, Direction::forward>,
            transformBytes<V, Direction::inverse>, realsWithOneNan<V, Direction::inverse>};
}

} // namespace
