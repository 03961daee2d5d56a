// The one definition of both block transforms, from which every evaluation
// path of the core is expanded.
//
// For each output row u: rowBuffer[j] = sum over i of w(u,i) * x(i,j), then
// output (u,v) = sum over j of w(v,j) * rowBuffer[j], where w(a,b) is
// dctMatrix[a][b] forward and dctMatrix[b][a] inverse. Every sum starts from its
// first product and adds the others in increasing index order; every product
// and every sum is rounded to double, and nothing else is. That fixes each
// output to the last bit, so the code must never be reordered, fused into FMA or
// kept in wider precision: the build sees to that (see CMakeLists.txt).
//
// The templates unroll into straight-line code with every coefficient a
// compile-time constant. A Pack evaluates `width` consecutive output rows side
// by side, one row's rowBuffer per SIMD lane; each lane performs exactly the
// scalar operations, so all packs give the same bits. The scalar pack (width 1)
// is the reference form.
#pragma once

#include "coefficient_table.hpp"

#include <cstddef>
#include <utility>

#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "the block transforms must not be built with fast-math: it changes their results"
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#define DCT_INLINE __forceinline
#define DCT_RESTRICT __restrict
#else
#define DCT_INLINE inline __attribute__((always_inline))
#define DCT_RESTRICT __restrict__
#endif

enum class Direction { forward, inverse };

template <Direction direction>
constexpr double weight(std::size_t a, std::size_t b) {
    return direction == Direction::forward ? dctMatrix[a][b] : dctMatrix[b][a];
}

// One lane: plain doubles.
struct ScalarPack {
    using Vector = double;
    static constexpr std::size_t width = 1;
    static DCT_INLINE double constant(double c) { return c; }
    static DCT_INLINE double broadcast(double v) { return v; }
    static DCT_INLINE void store(double* p, double v) { *p = v; }
};

template <class Pack, Direction direction, class Element>
class BlockKernel {
    using V = typename Pack::Vector;
    static constexpr std::size_t width = Pack::width;
    using Eight = std::make_index_sequence<8>;
    using Lanes = std::make_index_sequence<width>;

    // w(u,i) for the rows u0 .. u0+width-1 of this pack, one per lane.
    template <std::size_t u0, std::size_t i, std::size_t... lane>
    static DCT_INLINE V firstStageWeights(std::index_sequence<lane...>) {
        return Pack::constant(weight<direction>(u0 + lane, i)...);
    }

    template <std::size_t u0, std::size_t j, std::size_t... i>
    static DCT_INLINE V intermediate(const Element* x, std::index_sequence<i...>) {
        return (... + (firstStageWeights<u0, i>(Lanes()) * Pack::broadcast(double(x[i + 8 * j]))));
    }

    template <std::size_t v, std::size_t... j>
    static DCT_INLINE V output(const V* rowBuffer, std::index_sequence<j...>) {
        return (... + (Pack::broadcast(weight<direction>(v, j)) * rowBuffer[j]));
    }

    template <std::size_t u0, std::size_t... k>
    static DCT_INLINE void rows(const Element* x, double* y, std::index_sequence<k...>) {
        const V rowBuffer[8] = {intermediate<u0, k>(x, Eight())...};
        (Pack::store(y + u0 + 8 * k, output<k>(rowBuffer, Eight())), ...);
    }

    template <std::size_t... group>
    static DCT_INLINE void block(const Element* x, double* y, std::index_sequence<group...>) {
        (rows<group * width>(x, y, Eight()), ...);
    }

public:
    static DCT_INLINE void run(const Element* DCT_RESTRICT x, double* DCT_RESTRICT y) {
        block(x, y, std::make_index_sequence<8 / width>());
    }
};
