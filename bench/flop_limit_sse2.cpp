// The scalar and 128-bit flop limits (flop_limit.hpp), in SSE2.
#include "flop_limit_kernel.hpp"

#include <emmintrin.h>

namespace {

// Supplies one-lane and two-lane operations to the same flopLimit kernel, so the two limits share
// its loop and differ in how many instructions carry the arithmetic.
struct Scalar {
    using V = double;
    // Gives 147 steps, (1024 + 6) / 7; the additions end after 128 of them, 896 / 7.
    static constexpr int lanes = 1, chains = 7;
    static double broadcast(double x) { return x; }
    static double load(const double* p) { return *p; }
    static double mul(double a, double b) { return a * b; }
    static double add(double a, double b) { return a + b; }
    static void store(double* p, double v) { *p = v; }
};

struct Sse2 {
    using V = __m128d;
    static constexpr int lanes = 2, chains = 7;
    static __m128d broadcast(double x) { return _mm_set1_pd(x); }
    static __m128d load(const double* p) { return _mm_load_pd(p); }
    static __m128d mul(__m128d a, __m128d b) { return _mm_mul_pd(a, b); }
    static __m128d add(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
    static void store(double* p, __m128d v) { _mm_storeu_pd(p, v); }
};

} // namespace

void flopLimit64(const double* input, double* output) { flopLimit<Scalar>(input, output); }
// Writes 28 doubles: 7 products and 7 sums of two lanes each, alternating.
void flopLimit128(const double* input, double* output) { flopLimit<Sse2>(input, output); }
