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

// Each path's four transforms, as one table.
#define BLOCKDCT_PATH_TABLE(path) {path::forwardBytes, path::forwardReals, path::inverseBytes, path::inverseReals}
const TransformFunctions scalarFunctions = BLOCKDCT_PATH_TABLE(scalarPath);
#if BLOCKDCT_X86
const TransformFunctions sse2Functions = BLOCKDCT_PATH_TABLE(sse2Path);
const TransformFunctions avx2Functions = BLOCKDCT_PATH_TABLE(avx2Path);
#endif
#undef BLOCKDCT_PATH_TABLE

const TransformFunctions& functionsOf(TransformPath path) {
    switch (path) {
#if BLOCKDCT_X86
    case TransformPath::sse2: return sse2Functions;
    case TransformPath::avx2: return avx2Functions;
#endif
    default: return scalarFunctions;
    }
}

} // namespace

TransformPath dispatchedPath() {
#if BLOCKDCT_X86
    return cpuRunsAvx2() ? TransformPath::avx2 : TransformPath::sse2;
#else
    return TransformPath::scalar;
#endif
}

void forwardDct8x8(const std::uint8_t* input, double* output) {
    functionsOf(dispatchedPath()).forwardBytes(input, output);
}
void forwardDct8x8(const double* input, double* output) {
    functionsOf(dispatchedPath()).forwardReals(input, output);
}
void inverseDct8x8(const std::uint8_t* input, double* output) {
    functionsOf(dispatchedPath()).inverseBytes(input, output);
}
void inverseDct8x8(const double* input, double* output) {
    functionsOf(dispatchedPath()).inverseReals(input, output);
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
    return functionsOf(path);
}
