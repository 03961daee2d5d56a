// The AVX-512 path: eight rows per __m512d, so a column of T is one register
// and there is one row group. AVX-512F alone, built without FMA: AVX-512F has
// fused multiply-adds of its own, which the build's options keep out and
// tests/check_straight_line.sh looks for.
#include "path_transforms.hpp"

#include <immintrin.h>

namespace {

struct Vector512 {
    __m512d v;
    static constexpr int width = 8;
    // x86-64 has 32 registers: T's eight and all eight sums of the second
    // stage at once. i686 has eight, which T alone fills: fewer sums in flight,
    // or they spill.
    static constexpr int sumsInFlight = sizeof(void*) == 8 ? 8 : 4;
    // Unaligned forms: the weights are 64-byte aligned, a caller's block need
    // not be, and on aligned addresses they cost nothing more.
    static Vector512 load(const double* p) { return {_mm512_loadu_pd(p)}; }
    static Vector512 broadcast(double x) { return {_mm512_set1_pd(x)}; }
    static void store(double* p, Vector512 a) { _mm512_storeu_pd(p, a.v); }
    struct Mask {
        __mmask8 lanes;
        Mask operator|(Mask b) const { return {static_cast<__mmask8>(lanes | b.lanes)}; }
    };
    // All exponent bits set, compared as integers: no floating-point
    // comparison, so no flag.
    static Mask nonFinite(Vector512 a) {
        const __m512i exponent = _mm512_set1_epi64(static_cast<long long>(exponentBits));
        return {_mm512_cmpeq_epi64_mask(_mm512_and_si512(_mm512_castpd_si512(a.v), exponent), exponent)};
    }
    static bool any(Mask m) { return m.lanes != 0; }
};
Vector512 operator*(Vector512 a, Vector512 b) { return {_mm512_mul_pd(a.v, b.v)}; }
Vector512 operator+(Vector512 a, Vector512 b) { return {_mm512_add_pd(a.v, b.v)}; }

} // namespace

namespace blockdct {
extern const Transforms avx512Transforms = transformsOf<Vector512>();
}
