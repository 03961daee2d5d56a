// A portable stand-in for the few AVX-512F intrinsics the AVX-512 path uses,
// lane by lane in plain C++, so that the path's own code runs where no CPU has
// AVX-512 (tests only: core_tests_avx512_emulated, which finds this file
// before the compiler's own). Each does what the instruction's reference says
// of its lanes: the test checks the path's logic (lane order, the NaN mask),
// not the CPU.
#pragma once

#include <cstdint>
#include <cstring>

struct __m512d {
    double lane[8];
};
struct __m512i {
    std::uint64_t lane[8];
};
using __mmask8 = unsigned char;

template <class Operation>
inline __m512d eachLane(Operation operation) {
    __m512d r;
    for (int k = 0; k < 8; ++k) r.lane[k] = operation(k);
    return r;
}
inline __m512d _mm512_loadu_pd(const void* p) {
    __m512d r;
    std::memcpy(r.lane, p, sizeof r.lane);
    return r;
}
inline void _mm512_storeu_pd(void* p, __m512d a) { std::memcpy(p, a.lane, sizeof a.lane); }
inline __m512d _mm512_set1_pd(double x) {
    return eachLane([x](int) { return x; });
}
inline __m512d _mm512_mul_pd(__m512d a, __m512d b) {
    return eachLane([&](int k) { return a.lane[k] * b.lane[k]; });
}
inline __m512d _mm512_add_pd(__m512d a, __m512d b) {
    return eachLane([&](int k) { return a.lane[k] + b.lane[k]; });
}
inline __m512d _mm512_sub_pd(__m512d a, __m512d b) {
    return eachLane([&](int k) { return a.lane[k] - b.lane[k]; });
}
// The instructions' rounding named in them ({rn-sae}) is the default mode's,
// in which the tests run this stand-in.
#ifndef _MM_FROUND_TO_NEAREST_INT
#define _MM_FROUND_TO_NEAREST_INT 0x00
#define _MM_FROUND_NO_EXC 0x08
#endif
inline __m512d _mm512_mul_round_pd(__m512d a, __m512d b, int) { return _mm512_mul_pd(a, b); }
inline __m512d _mm512_add_round_pd(__m512d a, __m512d b, int) { return _mm512_add_pd(a, b); }
inline __m512d _mm512_sub_round_pd(__m512d a, __m512d b, int) { return _mm512_sub_pd(a, b); }

inline __m512i _mm512_set1_epi64(long long x) {
    __m512i r;
    for (std::uint64_t& lane : r.lane) lane = static_cast<std::uint64_t>(x);
    return r;
}
inline __m512i _mm512_and_si512(__m512i a, __m512i b) {
    for (int k = 0; k < 8; ++k) a.lane[k] &= b.lane[k];
    return a;
}
inline __m512i _mm512_castpd_si512(__m512d a) {
    __m512i r;
    std::memcpy(r.lane, a.lane, sizeof r.lane);
    return r;
}
// Bit k of the mask: lane k of a equals lane k of b, as 64-bit integers.
inline __mmask8 _mm512_cmpeq_epi64_mask(__m512i a, __m512i b) {
    unsigned mask = 0;
    for (int k = 0; k < 8; ++k) mask |= unsigned(a.lane[k] == b.lane[k]) << k;
    return static_cast<__mmask8>(mask);
}

// Within each 128-bit quarter: the low (unpacklo) or high (unpackhi) lane of
// a, then that of b.
inline __m512d _mm512_unpacklo_pd(__m512d a, __m512d b) {
    return eachLane([&](int k) { return k % 2 ? b.lane[k - 1] : a.lane[k]; });
}
inline __m512d _mm512_unpackhi_pd(__m512d a, __m512d b) {
    return eachLane([&](int k) { return k % 2 ? b.lane[k] : a.lane[k + 1]; });
}
// Quarter q of the result: quarter (imm >> 2q) & 3 of a for q = 0, 1, of b
// for q = 2, 3.
inline __m512d _mm512_shuffle_f64x2(__m512d a, __m512d b, int imm) {
    return eachLane([&](int k) {
        const int q = k / 2, from = (imm >> (2 * q)) & 3;
        return (q < 2 ? a : b).lane[2 * from + k % 2];
    });
}
