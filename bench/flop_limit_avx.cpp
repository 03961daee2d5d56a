// The 256-bit flop limit (flop_limit.hpp), in AVX without FMA.
#include "flop_limit_kernel.hpp"

#include <immintrin.h>

namespace {

// Supplies the 4-lane operations that flopLimit builds its loop from, so 256 multiplications and
// 224 additions make up a block's arithmetic.
struct Avx {
    using V = __m256d;
    static constexpr int lanes = 4, chains = 7;
    static __m256d broadcast(double x) { return _mm256_set1_pd(x); }
    // Needs a 32-byte boundary, which each four-double table row keeps.
    static __m256d load(const double* p) { return _mm256_load_pd(p); }
    static __m256d mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
    static __m256d add(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
    static void store(double* p, __m256d v) { _mm256_storeu_pd(p, v); }
};

} // namespace

void flopLimit256(const double* input, double* output) { flopLimit<Avx>(input, output); }
