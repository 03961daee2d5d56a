// 1,024 multiplications and 896 additions, four to an instruction: 256 vmulpd
// in 8 chains and 224 vaddpd in 7. Each step of a chain waits only for the
// chain's previous step (a sum chain adds its product chain's latest value), so
// the multiply and add pipes both run at full throughput: 8 chains cover a
// latency of 3 to 4 cycles at 2 per cycle. The chains start from and end in
// memory so that nothing can be folded away; the values stay finite and normal
// for byte-valued inputs. An empty asm after every step pins the interleaving:
// left alone, the compiler runs the last chains one after another, at their
// latency. bench/run.sh checks the instruction counts in the binary.
#include "flop_limit.hpp"

#include <immintrin.h>

#include <cstddef>
#include <utility>

#define FLOP_INLINE inline __attribute__((always_inline))

namespace {

constexpr std::size_t productChains = 8, sumChains = 7, steps = 32;

FLOP_INLINE void pin(__m256d& v) { asm volatile("" : "+x"(v)); }

template <std::size_t... c>
FLOP_INLINE void multiplyAll(__m256d* chains, __m256d factor, std::index_sequence<c...>) {
    ((chains[c] = _mm256_mul_pd(chains[c], factor)), ...);
    (pin(chains[c]), ...);
}

// Each sum chain adds a product chain's latest value: no register for a term.
template <std::size_t... c>
FLOP_INLINE void addToAll(__m256d* chains, const __m256d* terms, std::index_sequence<c...>) {
    ((chains[c] = _mm256_add_pd(chains[c], terms[c])), ...);
    (pin(chains[c]), ...);
}

template <std::size_t... s>
FLOP_INLINE void allSteps(__m256d* products, __m256d* sums, __m256d factor, std::index_sequence<s...>) {
    ((void(s), multiplyAll(products, factor, std::make_index_sequence<productChains>()),
      addToAll(sums, products, std::make_index_sequence<sumChains>())),
     ...);
}

// Pinned as soon as loaded, or the compiler folds the first multiplication of
// two broadcasts into one scalar one.
template <std::size_t... c>
FLOP_INLINE void load(__m256d* chains, const double* from, std::index_sequence<c...>) {
    ((chains[c] = _mm256_broadcast_sd(from + c)), ...);
    (pin(chains[c]), ...);
}

template <std::size_t... c>
FLOP_INLINE void store(double* to, const __m256d* chains, std::index_sequence<c...>) {
    (_mm256_storeu_pd(to + 4 * c, chains[c]), ...);
}

} // namespace

void flopLimitBlock(const double* input, double* output) {
    __m256d factor = _mm256_broadcast_sd(input);
    pin(factor);
    __m256d products[productChains], sums[sumChains];
    load(products, input + 1, std::make_index_sequence<productChains>());
    load(sums, input + 1 + productChains, std::make_index_sequence<sumChains>());
    allSteps(products, sums, factor, std::make_index_sequence<steps>());
    store(output, products, std::make_index_sequence<productChains>());
    store(output + 4 * productChains, sums, std::make_index_sequence<sumChains>());
}
