// The AVX path, for CPUs with AVX but not AVX2: the AVX2 path's arithmetic,
// with bytes widened by SSE4.1 and AVX conversions. Built with AVX alone.
#include "path_transforms.hpp"
#include "vector256.hpp"

#include <cstring>

namespace {

struct AvxWidening {
    static BLOCKDCT_INLINE void widen(const std::uint8_t* bytes, double* doubles) {
#pragma GCC unroll 16
        for (int k = 0; k < 64; k += 4) {
            int four;
            std::memcpy(&four, bytes + k, sizeof four);
            _mm256_store_pd(doubles + k, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four))));
        }
    }
};

} // namespace

namespace blockdct {
extern const Transforms avxTransforms = transformsOf<Vector256<AvxWidening>>();
}
