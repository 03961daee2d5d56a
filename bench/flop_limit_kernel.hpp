// The flop-limit kernel over one vector width's operations (flop_limit.hpp);
// included by the file built for that width's instruction set.
#pragma once

#include "flop_limit.hpp"

#define FLOP_INLINE inline __attribute__((always_inline))

namespace {

// Ops: V, lanes, chains (of each kind), broadcast(x), load(p) (aligned),
// mul(a, b), add(a, b), store(p, v).
template <class Ops>
FLOP_INLINE void pin(typename Ops::V& v) {
    asm volatile("" : "+v"(v));
}

template <class Ops>
constexpr int stepsOf = (1024 / Ops::lanes + Ops::chains - 1) / Ops::chains;

// Sums growing by about 1 a step, products of a sum and about 1 - s/4096:
// finite and normal. Whole vectors in memory, so that taking one is a load, not a
// shuffle as well.
template <class Ops>
struct Steps {
    alignas(64) double factor[stepsOf<Ops>][Ops::lanes];
    alignas(64) double term[stepsOf<Ops>][Ops::lanes];
    constexpr Steps() : factor(), term() {
        for (int s = 0; s < stepsOf<Ops>; ++s)
            for (int lane = 0; lane < Ops::lanes; ++lane) {
                factor[s][lane] = 1 - (s + 1) * 0x1p-12;
                term[s][lane] = 1 + s * 0x1p-12;
            }
    }
};
template <class Ops>
constexpr Steps<Ops> steps{};

template <class Ops>
FLOP_INLINE void flopLimit(const double* input, double* output) {
    using V = typename Ops::V;
    constexpr int chains = Ops::chains, muls = 1024 / Ops::lanes, adds = 896 / Ops::lanes;
    V product[chains], sum[chains];
#pragma GCC unroll 16
    for (int c = 0; c < chains; ++c) {
        product[c] = Ops::broadcast(input[c % 16]);
        sum[c] = Ops::broadcast(input[(c + 8) % 16]);
        pin<Ops>(product[c]);
        pin<Ops>(sum[c]);
    }
    // Hidden, or the compiler folds the loads back into broadcasts of constants.
    const Steps<Ops>* table = &steps<Ops>;
    asm("" : "+r"(table));
    // Step s, chain c does the (s*chains + c)-th operation of each kind.
#pragma GCC unroll 160
    for (int s = 0; s < stepsOf<Ops>; ++s) {
        const V factor = Ops::load(table->factor[s]), term = Ops::load(table->term[s]);
#pragma GCC unroll 16
        for (int c = 0; c < chains; ++c) {
            if (s * chains + c < muls) product[c] = Ops::mul(sum[c], factor);
            if (s * chains + c < adds) sum[c] = Ops::add(sum[c], term);
        }
#pragma GCC unroll 16
        for (int c = 0; c < chains; ++c) {
            pin<Ops>(product[c]);
            pin<Ops>(sum[c]);
        }
    }
    // At most a block's 64 doubles stored, as a transform stores; the rest
    // stay live through their pins.
#pragma GCC unroll 16
    for (int c = 0; c < chains; ++c) {
        if (Ops::lanes * 2 * c < 64) Ops::store(output + Ops::lanes * 2 * c, product[c]);
        if (Ops::lanes * (2 * c + 1) < 64) Ops::store(output + Ops::lanes * (2 * c + 1), sum[c]);
    }
}

} // namespace
