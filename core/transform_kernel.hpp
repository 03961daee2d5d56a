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
// compile-time constant, in the code or at a fixed place in a constant table.
// A Pack evaluates `width` consecutive output rows side
// by side, one row's rowBuffer per SIMD lane; each lane performs exactly the
// scalar operations, so all packs give the same bits. The scalar pack (width 1)
// is the reference form.
//
// A sweep evaluates `packsPerSweep` packs of rows at once, so that each input
// element is broadcast once for all of them, taking `columnsPerStep` rowBuffer
// entries at a time. The sums of different packs and different entries are
// independent and run interleaved, which keeps the adders busy; each one still
// takes its products in increasing index order.
//
// A Pack provides Vector, width, packsPerSweep, columnsPerStep,
// sharesSecondStage (see sharedSecondStage) and:
//   constant(w...)      a vector of compile-time coefficients, one per lane;
//   coefficients(p)     where to read the second stage's coefficient vectors
//                       from: the table p itself, which the compiler folds
//                       into constants, or p hidden from it (see SSE2);
//   Staging, stage      where the input is read from: the block itself, or a
//                       copy of it converted exactly;
//   columns<j0, n>(x)   input columns j0 .. j0+n-1 of the staged block, made
//                       ready for splat (a pointer, or values in registers);
//   splat<i, c>(cols)   element i of column c of those, in every lane;
//   load(p), store(p, v)   width doubles from / to p (load: aligned).
#pragma once

#include "coefficient_table.hpp"

#include <array>
#include <cstddef>
#include <utility>

#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "the block transforms must not be built with fast-math: it changes their results"
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#define DCT_INLINE __forceinline
#define DCT_NOINLINE __declspec(noinline)
#define DCT_RESTRICT __restrict
#else
#define DCT_INLINE inline __attribute__((always_inline))
#define DCT_NOINLINE __attribute__((noinline))
#define DCT_RESTRICT __restrict__
#endif

// Everything here has internal linkage: each path's file gets its own copy,
// compiled for that path's instruction set, and the linker can never pick the
// AVX2 file's copy of a helper for the scalar path.
namespace {

enum class Direction { forward, inverse };

// The same pointer, but the optimiser can no longer tell what it points to, so
// loads through it really happen where they are written: each sweep loads its
// own inputs (instead of the compiler keeping all 64 from the first sweep alive
// across the block, which spills them), a parked rowBuffer is read back from
// memory rather than rebuilt in registers it does not have, and a constant
// table is read as it is.
template <class T>
DCT_INLINE const T* freshLoads(const T* p) {
#if !defined(_MSC_VER) || defined(__clang__)
    asm volatile("" : "+r"(p));
#endif
    return p;
}

template <Direction direction>
constexpr double weight(std::size_t a, std::size_t b) {
    return direction == Direction::forward ? dctMatrix[a][b] : dctMatrix[b][a];
}

// One lane: plain doubles, read from the block itself.
struct ScalarPack {
    using Vector = double;
    static constexpr std::size_t width = 1;
    static constexpr std::size_t packsPerSweep = 1;
    static constexpr std::size_t columnsPerStep = 1;
    static constexpr bool sharesSecondStage = false;
    struct Staging {};
    template <class Element>
    static DCT_INLINE const Element* stage(const Element* x, Staging&) { return x; }
    static DCT_INLINE double constant(double c) { return c; }
    static DCT_INLINE const double* coefficients(const double* p) { return p; }
    template <std::size_t j0, std::size_t n, class Element>
    static DCT_INLINE const Element* columns(const Element* x) { return x + 8 * j0; }
    template <std::size_t i, std::size_t c, class Element>
    static DCT_INLINE double splat(const Element* columns) { return double(columns[i + 8 * c]); }
    static DCT_INLINE double load(const double* p) { return *p; }
    static DCT_INLINE void store(double* p, double v) { *p = v; }
};

template <class Pack, Direction direction, class Element>
class BlockKernel {
    using V = typename Pack::Vector;
    static constexpr std::size_t width = Pack::width;
    static constexpr std::size_t packsPerSweep = Pack::packsPerSweep;
    using Eight = std::make_index_sequence<8>;
    using Lanes = std::make_index_sequence<width>;
    using Packs = std::make_index_sequence<packsPerSweep>;

    // Folds every coefficient at compile time, in every build type.
    template <std::size_t a, std::size_t b>
    static constexpr double w = weight<direction>(a, b);

    struct RowBuffer {
        V entry[8];
    };
    struct Parked {
        alignas(sizeof(V)) double entry[8 * width];
    };

    // w(u,i) for the rows u0 .. u0+width-1 of one pack, one per lane.
    template <std::size_t u0, std::size_t i, std::size_t... lane>
    static DCT_INLINE V firstStageWeights(std::index_sequence<lane...>) {
        return Pack::constant(w<u0 + lane, i>...);
    }

    // Adds product i of rowBuffer entry j0+c, w(u,i) * x(i,j0+c), to the sums of
    // every pack (product 0 starts them).
    template <std::size_t u0, std::size_t i, std::size_t j0, std::size_t c, class Columns, std::size_t... p>
    static DCT_INLINE void addProduct(const Columns& columns, RowBuffer* rowBuffers, std::index_sequence<p...>) {
        constexpr std::size_t j = j0 + c;
        const V element = Pack::template splat<i, c>(columns);
        if constexpr (i == 0)
            ((rowBuffers[p].entry[j] = firstStageWeights<u0 + p * width, i>(Lanes()) * element), ...);
        else
            ((rowBuffers[p].entry[j] =
                  rowBuffers[p].entry[j] + firstStageWeights<u0 + p * width, i>(Lanes()) * element),
             ...);
    }

    template <std::size_t u0, std::size_t j0, std::size_t i, class Columns, std::size_t... c>
    static DCT_INLINE void addProducts(const Columns& columns, RowBuffer* rowBuffers, std::index_sequence<c...>) {
        (addProduct<u0, i, j0, c>(columns, rowBuffers, Packs()), ...);
    }

    // rowBuffer entries j0 .. j0+columnsPerStep-1, their sums advancing together.
    template <std::size_t u0, std::size_t j0, class Staged, std::size_t... i>
    static DCT_INLINE void firstStageColumns(const Staged* x, RowBuffer* rowBuffers, std::index_sequence<i...>) {
        const auto columns = Pack::template columns<j0, Pack::columnsPerStep>(x);
        (addProducts<u0, j0, i>(columns, rowBuffers, std::make_index_sequence<Pack::columnsPerStep>()), ...);
    }

    // Every pack of the sweep but the first parks its rowBuffer in memory between
    // the stages: there are not registers enough for all of them, and the
    // compiler, left to choose, spills and reloads them far more often. With a
    // shared second stage every pack parks.
    static constexpr std::size_t firstParked = Pack::sharesSecondStage ? 0 : 1;

    template <std::size_t j0, std::size_t... c>
    static DCT_INLINE void park(const RowBuffer* rowBuffers, Parked* parked, std::index_sequence<c...>) {
        for (std::size_t p = firstParked; p < packsPerSweep; ++p)
            (Pack::store(parked[p].entry + width * (j0 + c), rowBuffers[p].entry[j0 + c]), ...);
    }

    template <std::size_t u0, class Staged, std::size_t... group>
    static DCT_INLINE void firstStage(const Staged* x, RowBuffer* rowBuffers, Parked* parked,
                                      std::index_sequence<group...>) {
        ((firstStageColumns<u0, group * Pack::columnsPerStep>(x, rowBuffers, Eight()),
          park<group * Pack::columnsPerStep>(rowBuffers, parked, std::make_index_sequence<Pack::columnsPerStep>())),
         ...);
    }

    // Every second-stage coefficient w(v,j), in each of the lanes of a vector.
    template <std::size_t... k>
    static constexpr std::array<double, 64 * width> secondStageTable(std::index_sequence<k...>) {
        return {w<k / width / 8, k / width % 8>...};
    }
    alignas(sizeof(V)) static constexpr std::array<double, 64 * width> secondStageLanes =
        secondStageTable(std::make_index_sequence<64 * width>());

    template <std::size_t v, std::size_t... j>
    static DCT_INLINE V output(const double* coefficients, const RowBuffer& rowBuffer, std::index_sequence<j...>) {
        return (... + (Pack::load(coefficients + width * (8 * v + j)) * rowBuffer.entry[j]));
    }

    template <std::size_t u0, std::size_t... v>
    static DCT_INLINE void secondStage(const RowBuffer& rowBuffer, double* y, std::index_sequence<v...>) {
        const double* coefficients = Pack::coefficients(secondStageLanes.data());
        (Pack::store(y + u0 + 8 * v, output<v>(coefficients, rowBuffer, Eight())), ...);
    }

    template <std::size_t... j>
    static DCT_INLINE void unpark(const double* parked, RowBuffer& rowBuffer, std::index_sequence<j...>) {
        const double* from = freshLoads(parked);
        ((rowBuffer.entry[j] = Pack::load(from + width * j)), ...);
    }

    template <std::size_t u0, std::size_t p>
    static DCT_INLINE void secondStageOfPack(RowBuffer* rowBuffers, const Parked* parked, double* y) {
        if constexpr (Pack::sharesSecondStage) {
            BlockKernel<Pack, direction, double>::sharedSecondStage(parked[p].entry, y + u0 + p * width);
        } else {
            if constexpr (p > 0) unpark(parked[p].entry, rowBuffers[p], Eight());
            secondStage<u0 + p * width>(rowBuffers[p], y, Eight());
        }
    }

    template <std::size_t u0, std::size_t... p>
    static DCT_INLINE void secondStages(RowBuffer* rowBuffers, const Parked* parked, double* y,
                                        std::index_sequence<p...>) {
        (secondStageOfPack<u0, p>(rowBuffers, parked, y), ...);
    }

    template <std::size_t u0, class Staged>
    static DCT_INLINE void sweep(const Staged* x, double* y) {
        RowBuffer rowBuffers[packsPerSweep];
        Parked parked[packsPerSweep];
        firstStage<u0>(x, rowBuffers, parked, std::make_index_sequence<8 / Pack::columnsPerStep>());
        secondStages<u0>(rowBuffers, parked, y, Packs());
    }

    template <class Staged, std::size_t... s>
    static DCT_INLINE void block(const Staged* x, double* y, std::index_sequence<s...>) {
        (sweep<s * width * packsPerSweep>(freshLoads(x), y), ...);
    }

public:
    // The second stage takes the same 64 coefficients for every pack of rows, so
    // one copy of its code can serve them all, called once per pack. For the
    // SSE2 path, whose two-operand instructions make a whole block some 10 KB of
    // code, that saves a third of it, and measured faster.
    static DCT_NOINLINE void sharedSecondStage(const double* parked, double* y) {
        RowBuffer rowBuffer;
        unpark(parked, rowBuffer, Eight());
        secondStage<0>(rowBuffer, y, Eight());
    }

    static DCT_INLINE void run(const Element* DCT_RESTRICT x, double* DCT_RESTRICT y) {
        typename Pack::Staging staging;
        block(Pack::stage(x, staging), y, std::make_index_sequence<8 / (width * packsPerSweep)>());
    }
};

} // namespace
