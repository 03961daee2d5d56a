// The AVX2 path: four output rows per __m256d, all eight rows in one sweep.
// Built with AVX2 and without FMA (see CMakeLists.txt); taken only on CPUs
// that report AVX2.
#include "path_functions.hpp"

#if BLOCKDCT_X86
#include "transform_kernel.hpp"

#include <cstring>
#include <immintrin.h>

namespace {

struct Avx2Vector {
    __m256d v;
};

DCT_INLINE Avx2Vector operator*(Avx2Vector a, Avx2Vector b) { return {_mm256_mul_pd(a.v, b.v)}; }
DCT_INLINE Avx2Vector operator+(Avx2Vector a, Avx2Vector b) { return {_mm256_add_pd(a.v, b.v)}; }

struct Avx2Pack {
    using Vector = Avx2Vector;
    static constexpr std::size_t width = 4;
    static constexpr std::size_t packsPerSweep = 2;
    static constexpr std::size_t columnsPerStep = 4;
    static constexpr bool sharesSecondStage = false;
    static DCT_INLINE Vector constant(double w0, double w1, double w2, double w3) {
        return {_mm256_setr_pd(w0, w1, w2, w3)};
    }
    static DCT_INLINE const double* coefficients(const double* p) { return p; }
    template <std::size_t j0, std::size_t n>
    static DCT_INLINE const double* columns(const double* x) { return x + 8 * j0; }
    template <std::size_t i, std::size_t c>
    static DCT_INLINE Vector splat(const double* columns) { return {_mm256_broadcast_sd(columns + i + 8 * c)}; }
    static DCT_INLINE Vector load(const double* p) { return {_mm256_load_pd(p)}; }
    static DCT_INLINE void store(double* p, Vector v) { _mm256_storeu_pd(p, v.v); }

    // Doubles are broadcast straight from the block; bytes are converted once,
    // exactly, four at a time.
    struct Staging {
        alignas(32) double widened[64];
    };
    static DCT_INLINE const double* stage(const double* x, Staging&) { return x; }
    static DCT_INLINE const double* stage(const std::uint8_t* x, Staging& staging) {
        // 2^52 + b has the bits of 2^52 with b in its low byte; subtracting 2^52
        // leaves b, exactly.
        const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000);
        const __m256d twoTo52 = _mm256_set1_pd(0x1p52);
        for (int k = 0; k < 64; k += 4) {
            int four;
            std::memcpy(&four, x + k, sizeof four);
            const __m256i wide = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(four));
            _mm256_store_pd(staging.widened + k,
                            _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(wide, exponent)), twoTo52));
        }
        return staging.widened;
    }
};

} // namespace

BLOCKDCT_DEFINE_PATH(avx2Path, Avx2Pack)
#endif
