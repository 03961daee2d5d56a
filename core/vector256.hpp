// Four rows per __m256d, for the AVX and AVX2 paths, which are this same code
// built for each instruction set. Included only by files built with AVX.
#pragma once

#include "arithmetic_guards.hpp"

#include <immintrin.h>

#include <cmath>

namespace {

struct Vector256 {
    __m256d v;
    static constexpr int width = 4;
    static constexpr bool roundsToNearestInAnyMode = false; // rounds as MXCSR says
    static constexpr int sumsInFlight = sizeof(void*) == 8 ? 8 : 4; // of 16 registers, or of 8 on i686
    static Vector256 load(const double* p) { return {_mm256_loadu_pd(p)}; }
    static Vector256 broadcast(double x) { return {_mm256_set1_pd(x)}; }
    static void store(double* p, Vector256 a) { _mm256_storeu_pd(p, a.v); }
    // Pairs of lanes exchanged within each half, then the halves across.
    static void transpose(Vector256* a) {
        const __m256d t0 = _mm256_unpacklo_pd(a[0].v, a[1].v), t1 = _mm256_unpackhi_pd(a[0].v, a[1].v);
        const __m256d t2 = _mm256_unpacklo_pd(a[2].v, a[3].v), t3 = _mm256_unpackhi_pd(a[2].v, a[3].v);
        a[0].v = _mm256_permute2f128_pd(t0, t2, 0x20), a[1].v = _mm256_permute2f128_pd(t1, t3, 0x20);
        a[2].v = _mm256_permute2f128_pd(t0, t2, 0x31), a[3].v = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
    struct Mask {
        __m256d lanes;
        Mask operator|(Mask b) const { return {_mm256_or_pd(lanes, b.lanes)}; }
    };
    // All exponent bits set: a AND infinity's bits (exactly the exponent bits)
    // equals infinity. That operand is never NaN, so the comparison raises no
    // flag, whichever predicate the compiler picks.
    static Mask nonFinite(Vector256 a) {
        const __m256d infinity = _mm256_set1_pd(HUGE_VAL);
        return {_mm256_cmp_pd(_mm256_and_pd(a.v, infinity), infinity, _CMP_EQ_OQ)};
    }
    static bool any(Mask m) { return _mm256_movemask_pd(m.lanes) != 0; }
};
Vector256 operator*(Vector256 a, Vector256 b) { return {_mm256_mul_pd(a.v, b.v)}; }
Vector256 operator+(Vector256 a, Vector256 b) { return {_mm256_add_pd(a.v, b.v)}; }
Vector256 operator-(Vector256 a, Vector256 b) { return {_mm256_sub_pd(a.v, b.v)}; }

} // namespace
