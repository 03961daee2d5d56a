// The path table, the floating-point mode and the public functions on x86,
// 32- and 64-bit. (The build decides whether the target is x86 and compiles
// this file or other_target.cpp.)
#include "floating_point_mode.hpp"
#include "path_table.hpp"

#include <iterator>
#include <xmmintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace blockdct {
namespace {

bool always() { return true; }

#if defined(_MSC_VER) && !defined(__clang__)
// Visual C++ alone (build_plugins at MATLAB's prompt): no build or test here
// compiles this branch; GCC and Clang, which every build here uses, take the
// one below.
//
// Whether the CPU has AVX (cpuid 1, ecx 28), AVX2 (cpuid 7, ebx 5) or
// AVX-512F (cpuid 7, ebx 16), and the OS saves their registers (cpuid 1, ecx
// 27: xgetbv available; xcr0 bits 1 and 2 for xmm and ymm, and for AVX-512
// also bits 5, 6 and 7: the mask registers and both halves of the zmm state).
struct CpuFeatures {
    bool avx, avx2, avx512f;
};
CpuFeatures cpuidReports() {
    int info[4];
    __cpuid(info, 0);
    const int highest = info[0];
    __cpuid(info, 1);
    const bool osSaves = (info[2] & (1 << 27)) != 0;
    const unsigned long long xcr0 = osSaves ? _xgetbv(0) : 0;
    const bool avx = osSaves && (info[2] & (1 << 28)) && (xcr0 & 6) == 6;
    int leaf7[4] = {0, 0, 0, 0};
    if (highest >= 7) __cpuidex(leaf7, 7, 0);
    return {avx, avx && (leaf7[1] & (1 << 5)), avx && (leaf7[1] & (1 << 16)) && (xcr0 & 0xE6) == 0xE6};
}
// cpuid is slow (and traps under some hypervisors): ask once, thread-safely.
const CpuFeatures& cpuFeatures() {
    static const CpuFeatures features = cpuidReports();
    return features;
}
bool cpuRunsAvx() { return cpuFeatures().avx; }
bool cpuRunsAvx2() { return cpuFeatures().avx2; }
bool cpuRunsAvx512() { return cpuFeatures().avx512f; }
#else
// A load and a test of the bits the runtime library recorded when the program
// or plug-in was loaded, having checked that the OS saves the registers (for
// AVX-512F, xcr0's mask and zmm bits too). Called from a static constructor
// that runs before the library's, they still read as zero and the SSE2 path
// runs: slower, with the same results.
bool cpuRunsAvx() { return __builtin_cpu_supports("avx"); }
bool cpuRunsAvx2() { return __builtin_cpu_supports("avx2"); }
bool cpuRunsAvx512() { return __builtin_cpu_supports("avx512f"); }
#endif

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
