// The flop-limit kernel over one vector width's operations (flop_limit.hpp);
// included by the file built for that width's instruction set.
#pragma once

#include "flop_limit.hpp"

#define FLOP_INLINE inline __attribute__((always_inline))

namespace {

// Ops: V, lanes, chains (of each kind), broadcast(x), mul(a, b), add(a, b),
// store(p, v).
template <class Ops>
FLOP_INLINE void pin(typename Ops::V& v) {
    asm volatile("" : "+v"(v));
}

template <class Ops>
FLOP_INLINE void flopLimit(const double* input, double* output) {
    using V = typename Ops::V;
    constexpr int chains = Ops::chains, muls = 1024 / Ops::lanes, adds = 896 / Ops::lanes;
    constexpr int steps = (muls + chains - 1) / chains;
    V product[chains], sum[chains];
#pragma GCC unroll 16
    for (int c = 0; c < chains; ++c) {
        product[c] = Ops::broadcast(input[c % 16]);
        sum[c] = Ops::broadcast(input[(c + 8) % 16]);
        pin<Ops>(product[c]);
        pin<Ops>(sum[c]);
    }
    // Products scaled by about 1 - s/4096, sums growing by about 1: finite and
    // normal. Step s, chain c does the (s*chains + c)-th of each kind.
#pragma GCC unroll 160
    for (int s = 0; s < steps; ++s) {
        const V factor = Ops::broadcast(1 - (s + 1) * 0x1p-12), term = Ops::broadcast(1 + s * 0x1p-12);
#pragma GCC unroll 16
        for (int c = 0; c < chains; ++c) {
            if (s * chains + c < muls) product[c] = Ops::mul(product[c], factor);
            if (s * chains + c < adds) sum[c] = Ops::add(sum[c], term);
        }
#pragma GCC unroll 16
        for (int c = 0; c < chains; ++c) {
            pin<Ops>(product[c]);
            pin<Ops>(sum[c]);
        }
    }
#pragma GCC unroll 16
    for (int c = 0; c < chains; ++c) {
        Ops::store(output + Ops::lanes * c, product[c]);
        Ops::store(output + Ops::lanes * (chains + c), sum[c]);
    }
}

} // namespace
