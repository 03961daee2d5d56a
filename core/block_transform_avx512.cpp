// The AVX-512 path: eight rows per __m512d, so a column of T is one register
// and there is one row group. AVX-512F alone, built without FMA: AVX-512F has
// fused multiply-adds of its own, which the build's options keep out and
// tests/check_straight_line.sh looks for.
#include "transforms_from_kernel.hpp"

#include <immintrin.h>

namespace {

// ownRounding: every product and sum names its rounding, to nearest, and
// raises no exception flag ({rn-sae}), whatever MXCSR says. The two byte
// forms of the public functions take it: bytes make no subnormal anywhere
// (below), so then no mode changes their bits, and the public functions call
// them without reading MXCSR, which waits for the arithmetic before it. The
// rest keep the plain instructions, which are faster where a guard is held
// anyway: the whole-array layer's strided byte forms, and doubles, which need
// the mode check in any case (flush-to-zero changes them; after {rn-sae}
// instructions that read costs more). The figures: bench/NOTES.md, "What do
// the public functions cost over their path?".
//
// Why bytes make no subnormal: every weight has a magnitude of at least 2^-4,
// so it is a multiple of 2^-56, and so is each product of it and an integer
// 0..255, and each rounded sum of such products (a sum below 2^-4 is exact).
// The same way every value of the second stage is zero or a multiple of
// 2^-112: nowhere near the subnormals, below 2^-1022.
template <bool ownRounding>
struct Vector512 {
    __m512d v;
    static constexpr int width = 8;
    static constexpr bool roundsToNearestInAnyMode = ownRounding;
    // x86-64 has 32 registers: T's eight and all eight sums of the second
    // stage at once. i686 has eight, which T alone fills: fewer sums in flight,
    // or they spill.
    static constexpr int sumsInFlight = sizeof(void*) == 8 ? 8 : 4;
    // Unaligned forms: the weights are 64-byte aligned, a caller's block need
    // not be, and on aligned addresses they cost nothing more.
    static Vector512 load(const double* p) { return {_mm512_loadu_pd(p)}; }
    static Vector512 broadcast(double x) { return {_mm512_set1_pd(x)}; }
    static void store(double* p, Vector512 a) { _mm512_storeu_pd(p, a.v); }
    // Pairs of lanes exchanged within each 128-bit quarter, then pairs of
    // quarters within each half, then the halves across.
    static void transpose(Vector512* a) {
        __m512d t[8], u[8];
        for (int k = 0; k < 8; k += 2) {
            t[k] = _mm512_unpacklo_pd(a[k].v, a[k + 1].v);
            t[k + 1] = _mm512_unpackhi_pd(a[k].v, a[k + 1].v);
        }
        for (int k = 0; k < 8; k += 4)
            for (int h = 0; h < 2; ++h) {
                u[k + h] = _mm512_shuffle_f64x2(t[k + h], t[k + h + 2], 0x88);
                u[k + h + 2] = _mm512_shuffle_f64x2(t[k + h], t[k + h + 2], 0xDD);
            }
        for (int k = 0; k < 4; ++k) {
            a[k].v = _mm512_shuffle_f64x2(u[k], u[k + 4], 0x88);
            a[k + 4].v = _mm512_shuffle_f64x2(u[k], u[k + 4], 0xDD);
        }
    }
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
constexpr int toNearestSilently = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
template <bool r>
Vector512<r> operator*(Vector512<r> a, Vector512<r> b) {
    if constexpr (r) return {_mm512_mul_round_pd(a.v, b.v, toNearestSilently)};
    else return {_mm512_mul_pd(a.v, b.v)};
}
template <bool r>
Vector512<r> operator+(Vector512<r> a, Vector512<r> b) {
    if constexpr (r) return {_mm512_add_round_pd(a.v, b.v, toNearestSilently)};
    else return {_mm512_add_pd(a.v, b.v)};
}
template <bool r>
Vector512<r> operator-(Vector512<r> a, Vector512<r> b) {
    if constexpr (r) return {_mm512_sub_round_pd(a.v, b.v, toNearestSilently)};
    else return {_mm512_sub_pd(a.v, b.v)};
}

} // namespace

namespace blockdct {
// Not on i686: an instruction that names its rounding takes no memory
// operand, and with eight registers the loads it then needs of its own cost
// the byte forms more than the mode check does (bench/NOTES.md, "What do the
// public functions cost over their path?").
extern const Transforms avx512Transforms = transformsOf<Vector512<false>, Vector512<sizeof(void*) == 8>>();
}
