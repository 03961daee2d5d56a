// The AVX2 path: four rows per __m256d. Built with AVX2 and without FMA.
#include "path_transforms.hpp"
#include "vector256.hpp"

#include <cstring>

namespace {

struct Avx2Widening {
    // 2^52 + b has the bits of 2^52 with b in its low byte; subtracting 2^52
    // leaves b, exactly. Cheaper than a conversion instruction.
    static BLOCKDCT_INLINE void widen(const std::uint8_t* bytes, double* doubles) {
        const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000);
        const __m256d twoTo52 = _mm256_set1_pd(0x1p52);
#pragma GCC unroll 16
        for (int k = 0; k < 64; k += 4) {
            int four;
            std::memcpy(&four, bytes + k, sizeof four);
            const __m256i wide = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(four));
            _mm256_store_pd(doubles + k, _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(wide, exponent)), twoTo52));
        }
    }
};

} // namespace

namespace blockdct {
extern const Transforms avx2Transforms = transformsOf<Vector256<Avx2Widening>>();
}
