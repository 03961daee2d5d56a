// The SSE2 path: two rows per __m128d. Every x86 build has SSE2 (the 32-bit
// builds require it for their double arithmetic): the floor of the dispatch.
#include "transforms_from_kernel.hpp"

#include <emmintrin.h>

#include <cmath>

namespace {

struct Sse2Vector {
    __m128d v;
    static constexpr int width = 2;
    static constexpr bool roundsToNearestInAnyMode = false; // rounds as MXCSR says
    // Four, even with 16 registers: with two-operand instructions every product
    // needs a register for a copy of one operand (eight made the code larger
    // and slower, bench/).
    static constexpr int sumsInFlight = 4;
    // Aligned, so that the load can be the operand of the multiplication.
    static Sse2Vector load(const double* p) { return {_mm_load_pd(p)}; }
    static Sse2Vector broadcast(double x) { return {_mm_set1_pd(x)}; }
    static void store(double* p, Sse2Vector a) { _mm_storeu_pd(p, a.v); }
    static void transpose(Sse2Vector* a) {
        const __m128d low = _mm_unpacklo_pd(a[0].v, a[1].v);
        a[1].v = _mm_unpackhi_pd(a[0].v, a[1].v);
        a[0].v = low;
    }
    struct Mask {
        __m128d lanes;
        Mask operator|(Mask b) const { return {_mm_or_pd(lanes, b.lanes)}; }
    };
    // As Vector256's: a AND infinity's bits equals infinity, never comparing
    // a NaN.
    static Mask nonFinite(Sse2Vector a) {
        const __m128d infinity = _mm_set1_pd(HUGE_VAL);
        return {_mm_cmpeq_pd(_mm_and_pd(a.v, infinity), infinity)};
    }
    static bool any(Mask m) { return _mm_movemask_pd(m.lanes) != 0; }
};
Sse2Vector operator*(Sse2Vector a, Sse2Vector b) { return {_mm_mul_pd(a.v, b.v)}; }
Sse2Vector operator+(Sse2Vector a, Sse2Vector b) { return {_mm_add_pd(a.v, b.v)}; }
Sse2Vector operator-(Sse2Vector a, Sse2Vector b) { return {_mm_sub_pd(a.v, b.v)}; }

} // namespace

namespace blockdct {
extern const Transforms sse2Transforms = transformsOf<Sse2Vector>();
}
