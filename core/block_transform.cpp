// The public transforms choose their path per call from the CPU's feature bits.
// With GCC and Clang that is a load and a test of the bits the runtime library
// records when the program or plug-in is loaded (having checked that the OS
// saves the AVX registers), so the core keeps no state of its own. Called from
// a static constructor that runs before the library's, the bits still read as
// zero and the SSE2 path runs: slower, with the same results.
#include "block_transform.hpp"

#include "path_functions.hpp"
#include "transform_paths.hpp"

#if BLOCKDCT_X86 && defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace {

#if BLOCKDCT_X86
bool cpuRunsAvx2() {
#if defined(_MSC_VER) && !defined(__clang__)
    // cpuid is slow (and traps under some hypervisors): ask once, thread-safely.
    static const bool runsAvx2 = [] {
        int info[4];
        __cpuid(info, 0);
        if (info[0] < 7) return false;
        __cpuid(info, 1);
        const bool osSavesYmm = (info[2] & (1 << 27)) && (info[2] & (1 << 28)) && (_xgetbv(0) & 6) == 6;
        __cpuidex(info, 7, 0);
        return osSavesYmm && (info[1] & (1 << 5));
    }();
    return runsAvx2;
#else
    return __builtin_cpu_supports("avx2");
#endif
}
#endif

} // namespace

void forwardDct8x8(const std::uint8_t* input, double* output) {
#if BLOCKDCT_X86
    if (cpuRunsAvx2()) return avx2Path::forwardBytes(input, output);
    return sse2Path::forwardBytes(input, output);
#else
    scalarPath::forwardBytes(input, output);
#endif
}

void forwardDct8x8(const double* input, double* output) {
#if BLOCKDCT_X86
    if (cpuRunsAvx2()) return avx2Path::forwardReals(input, output);
    return sse2Path::forwardReals(input, output);
#else
    scalarPath::forwardReals(input, output);
#endif
}

void inverseDct8x8(const std::uint8_t* input, double* output) {
#if BLOCKDCT_X86
    if (cpuRunsAvx2()) return avx2Path::inverseBytes(input, output);
    return sse2Path::inverseBytes(input, output);
#else
    scalarPath::inverseBytes(input, output);
#endif
}

void inverseDct8x8(const double* input, double* output) {
#if BLOCKDCT_X86
    if (cpuRunsAvx2()) return avx2Path::inverseReals(input, output);
    return sse2Path::inverseReals(input, output);
#else
    scalarPath::inverseReals(input, output);
#endif
}

const char* pathName(TransformPath path) {
    switch (path) {
    case TransformPath::scalar: return "scalar";
    case TransformPath::sse2: return "sse2";
    case TransformPath::avx2: return "avx2";
    }
    return "unknown";
}

bool pathAvailable(TransformPath path) {
    switch (path) {
    case TransformPath::scalar: return true;
#if BLOCKDCT_X86
    case TransformPath::sse2: return true;
    case TransformPath::avx2: return cpuRunsAvx2();
#endif
    default: return false;
    }
}

TransformFunctions pathFunctions(TransformPath path) {
    if (!pathAvailable(path)) return {nullptr, nullptr, nullptr, nullptr};
    switch (path) {
    case TransformPath::scalar:
        return {scalarPath::forwardBytes, scalarPath::forwardReals, scalarPath::inverseBytes,
                scalarPath::inverseReals};
#if BLOCKDCT_X86
    case TransformPath::sse2:
        return {sse2Path::forwardBytes, sse2Path::forwardReals, sse2Path::inverseBytes, sse2Path::inverseReals};
    case TransformPath::avx2:
        return {avx2Path::forwardBytes, avx2Path::forwardReals, avx2Path::inverseBytes, avx2Path::inverseReals};
#endif
    default: return {nullptr, nullptr, nullptr, nullptr};
    }
}

TransformPath dispatchedPath() {
#if BLOCKDCT_X86
    return cpuRunsAvx2() ? TransformPath::avx2 : TransformPath::sse2;
#else
    return TransformPath::scalar;
#endif
}
