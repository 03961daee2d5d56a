// The SSE2 path: two rows per __m128d. Every x86 build has SSE2 (the 32-bit
// builds require it for their double arithmetic): the floor of the dispatch.
#include "path_transforms.hpp"

#include <emmintrin.h>

#include <cmath>

namespace {

struct Sse2Vector {
    __m128d v;
    static constexpr int width = 2;
    // Four, even with 16 registers: with two-operand instructions every product
    // needs a register for a copy of one operand (eight made the code larger
    // and slower, bench/).
    static constexpr int sumsInFlight = 4;
    // Aligned, so that the load can be the operand of the multiplication.
    static Sse2Vector load(const double* p) { return {_mm_load_pd(p)}; }
    static Sse2Vector broadcast(double x) { return {_mm_set1_pd(x)}; }
    static void store(double* p, Sse2Vector a) { _mm_storeu_pd(p, a.v); }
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
    // Zero-extended to 32-bit integers eight at a time, then converted exactly.
    static BLOCKDCT_INLINE void widen(const std::uint8_t* bytes, double* doubles) {
        const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 8
        for (int k = 0; k < 64; k += 8) {
            const __m128i words = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + k)), zero);
            const __m128i low = _mm_unpacklo_epi16(words, zero), high = _mm_unpackhi_epi16(words, zero);
            _mm_store_pd(doubles + k, _mm_cvtepi32_pd(low));
            _mm_store_pd(doubles + k + 2, _mm_cvtepi32_pd(_mm_unpackhi_epi64(low, low)));
            _mm_store_pd(doubles + k + 4, _mm_cvtepi32_pd(high));
            _mm_store_pd(doubles + k + 6, _mm_cvtepi32_pd(_mm_unpackhi_epi64(high, high)));
        }
        broadcastFromMemory(doubles);
    }
};
Sse2Vector operator*(Sse2Vector a, Sse2Vector b) { return {_mm_mul_pd(a.v, b.v)}; }
Sse2Vector operator+(Sse2Vector a, Sse2Vector b) { return {_mm_add_pd(a.v, b.v)}; }

} // namespace

namespace blockdct {
extern const Transforms sse2Transforms = transformsOf<Sse2Vector>();
}
