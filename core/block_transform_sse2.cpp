// The SSE2 path: two output rows per __m128d, all eight rows in one sweep.
// Every x86 build has SSE2 (the 32-bit builds require it for their double
// arithmetic), so this is the floor of the x86 dispatch.
#include "path_functions.hpp"

#if BLOCKDCT_X86
#include "transform_kernel.hpp"

#include <emmintrin.h>

namespace {

struct Sse2Vector {
    __m128d v;
};

DCT_INLINE Sse2Vector operator*(Sse2Vector a, Sse2Vector b) { return {_mm_mul_pd(a.v, b.v)}; }
DCT_INLINE Sse2Vector operator+(Sse2Vector a, Sse2Vector b) { return {_mm_add_pd(a.v, b.v)}; }

struct Sse2Pack {
    using Vector = Sse2Vector;
    static constexpr std::size_t width = 2;
    static constexpr std::size_t packsPerSweep = 4;
    static constexpr std::size_t columnsPerStep = 1;
    static constexpr bool sharesSecondStage = true;
    static DCT_INLINE Vector constant(double w0, double w1) { return {_mm_setr_pd(w0, w1)}; }
    // Read from the table as it is: the compiler would build each one from a
    // scalar constant and a shuffle instead of one load.
    static DCT_INLINE const double* coefficients(const double* p) { return freshLoads(p); }
    static DCT_INLINE Vector load(const double* p) { return {_mm_load_pd(p)}; }
    static DCT_INLINE void store(double* p, Vector v) { _mm_storeu_pd(p, v.v); }

    // Doubles are broadcast straight from the block. Bytes are zero-extended to
    // 32-bit integers a column at a time, in registers; each is then broadcast
    // and converted, exactly.
    struct Staging {};
    template <class Element>
    static DCT_INLINE const Element* stage(const Element* x, Staging&) { return x; }

    template <std::size_t j0, std::size_t n>
    static DCT_INLINE const double* columns(const double* x) { return x + 8 * j0; }
    template <std::size_t i, std::size_t c>
    static DCT_INLINE Vector splat(const double* columns) { return {_mm_load1_pd(columns + i + 8 * c)}; }

    template <std::size_t n>
    struct ByteColumns {
        __m128i quads[n][2];
    };
    template <std::size_t j0, std::size_t n>
    static DCT_INLINE ByteColumns<n> columns(const std::uint8_t* x) {
        ByteColumns<n> columns;
        for (std::size_t c = 0; c < n; ++c) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i words =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + 8 * (j0 + c))), zero);
            columns.quads[c][0] = _mm_unpacklo_epi16(words, zero);
            columns.quads[c][1] = _mm_unpackhi_epi16(words, zero);
        }
        return columns;
    }
    template <std::size_t i, std::size_t c, std::size_t n>
    static DCT_INLINE Vector splat(const ByteColumns<n>& columns) {
        return {_mm_cvtepi32_pd(_mm_shuffle_epi32(columns.quads[c][i / 4], (i % 4) * 0x55))};
    }
};

} // namespace

BLOCKDCT_DEFINE_PATH(sse2Path, Sse2Pack)
#endif
