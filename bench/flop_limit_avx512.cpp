// The 512-bit flop limit (flop_limit.hpp), in AVX-512F without FMA.
#include "flop_limit_kernel.hpp"

#include <immintrin.h>

namespace {

// Supplies the 8-lane operations for flopLimit, which then issues 128 multiplications and 112
// additions for a block.
struct Avx512 {
    using V = __m512d;
    // Gives 9 steps, (128 + 14) / 15; the last multiplies in only 8 chains, 128 - 8 * 15.
    static constexpr int lanes = 8, chains = 15; // of 32 registers
    static __m512d broadcast(double x) { return _mm512_set1_pd(x); }
    static __m512d load(const double* p) { return _mm512_load_pd(p); }
    static __m512d mul(__m512d a, __m512d b) { return _mm512_mul_pd(a, b); }
    static __m512d add(__m512d a, __m512d b) { return _mm512_add_pd(a, b); }
    static void store(double* p, __m512d v) { _mm512_storeu_pd(p, v); }
};

} // namespace

void flopLimit512(const double* input, double* output) { flopLimit<Avx512>(input, output); }
