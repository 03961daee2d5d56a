// The path table, the floating-point mode and the public functions on x86,
// 32- and 64-bit. (The build decides whether the target is x86 and compiles
// this file or other_target.cpp.)
#include "floating_point_mode.hpp"
#include "path_table.hpp"

#include <atomic>
#include <iterator>
#include <xmmintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace blockdct {
namespace {

bool always() { return true; }

// What the CPU runs, read from the CPU itself (cpuid, xgetbv) with every
// compiler: the compiler's runtime library may report no features at all,
// and then every call would take the SSE2 path, slower with the same bits.
//
// Whether the CPU has AVX (cpuid 1, ecx 28), AVX2 (cpuid 7, ebx 5) or
// AVX-512F (cpuid 7, ebx 16), and the OS saves their registers (cpuid 1, ecx
// 27: xgetbv available; xcr0 bits 1 and 2 for xmm and ymm, and for AVX-512
// also bits 5, 6 and 7: the mask registers and both halves of the zmm state).
struct CpuidRegisters {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};
// All zero where the CPU has no such leaf.
CpuidRegisters cpuid(unsigned leaf) {
    CpuidRegisters r;
#if defined(_MSC_VER) && !defined(__clang__)
    int info[4];
    __cpuid(info, 0);
    if (static_cast<unsigned>(info[0]) < leaf) return r;
    __cpuidex(info, static_cast<int>(leaf), 0);
    r = {static_cast<unsigned>(info[0]), static_cast<unsigned>(info[1]), static_cast<unsigned>(info[2]),
         static_cast<unsigned>(info[3])};
#else
    __get_cpuid_count(leaf, 0, &r.eax, &r.ebx, &r.ecx, &r.edx);
#endif
    return r;
}
// Only where cpuid 1 reports it (OSXSAVE).
unsigned long long xcr0() {
#if defined(_MSC_VER) && !defined(__clang__)
    return _xgetbv(0);
#else
    unsigned low, high;
    __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return static_cast<unsigned long long>(high) << 32 | low;
#endif
}

// The features as bits, featuresRead set once they are read.
constexpr unsigned featuresRead = 1, avxBit = 2, avx2Bit = 4, avx512fBit = 8;
unsigned cpuidReports() {
    const CpuidRegisters leaf1 = cpuid(1), leaf7 = cpuid(7);
    const bool osSaves = (leaf1.ecx & (1u << 27)) != 0;
    const unsigned long long state = osSaves ? xcr0() : 0;
    const bool avx = osSaves && (leaf1.ecx & (1u << 28)) && (state & 6) == 6;
    const bool avx2 = avx && (leaf7.ebx & (1u << 5));
    const bool avx512f = avx && (leaf7.ebx & (1u << 16)) && (state & 0xE6) == 0xE6;
    return featuresRead | (avx ? avxBit : 0) | (avx2 ? avx2Bit : 0) | (avx512f ? avx512fBit : 0);
}
// cpuid is slow (and traps under some hypervisors): asked on the first call
// (one from a static constructor included: the word is zero before any
// constructor runs) and kept. No lock and no guard object, which would need
// the C++ runtime library in every plug-in: threads that ask at once store
// the same value.
std::atomic<unsigned> cpuFeatureBits{0};
unsigned cpuFeatures() {
    unsigned bits = cpuFeatureBits.load(std::memory_order_relaxed);
    if (bits == 0) cpuFeatureBits.store(bits = cpuidReports(), std::memory_order_relaxed);
    return bits;
}
bool cpuRunsAvx() { return (cpuFeatures() & avxBit) != 0; }
bool cpuRunsAvx2() { return (cpuFeatures() & avx2Bit) != 0; }
bool cpuRunsAvx512() { return (cpuFeatures() & avx512fBit) != 0; }

constexpr TransformPath paths[] = {
    {"scalar", always, scalarTransforms}, {"sse2", always, sse2Transforms},
    {"avx", cpuRunsAvx, avxTransforms},   {"avx2", cpuRunsAvx2, avx2Transforms},
    {"avx512", cpuRunsAvx512, avx512Transforms},
};

// The fastest of rows 0..i that runs here. The table runs slowest first, and
// its first row runs everywhere. Each row's test is a constant of the table,
// so each call is direct and inlines: the dispatch is the feature-bit tests
// alone.
template <std::size_t i>
const TransformPath& fastestUpTo() {
    if constexpr (i == 0) {
        return paths[0];
    } else {
        constexpr bool (*runsHere)() = paths[i].runsHere;
        return runsHere() ? paths[i] : fastestUpTo<i - 1>();
    }
}

// MXCSR: every exception masked, round to nearest, no FTZ or DAZ; the low six
// bits are the sticky exception flags, which do not change results.
constexpr unsigned defaultMxcsr = 0x1F80, exceptionFlags = 0x3F;

} // namespace

PathTable transformPaths() { return {paths, sizeof paths / sizeof paths[0]}; }

const TransformPath& dispatchedPath() { return fastestUpTo<std::size(paths) - 1>(); }

SavedFloatingPointMode enterDefaultFloatingPointMode() {
    const unsigned mxcsr = _mm_getcsr();
    if ((mxcsr & ~exceptionFlags) == defaultMxcsr) return {mxcsr, false};
    _mm_setcsr(defaultMxcsr);
    return {mxcsr, true};
}

// The flags the call raised are kept, as they are when the caller was in the
// default mode already and nothing was restored.
void restoreFloatingPointMode(std::uint64_t mode) {
    _mm_setcsr(static_cast<unsigned>(mode) | (_mm_getcsr() & exceptionFlags));
}

} // namespace blockdct

#include "public_functions.inc"
