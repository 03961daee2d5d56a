// Each evaluation path's transforms, defined in its own translation unit so
// that each is compiled for its instruction set alone. Only the x86 builds
// have the SIMD paths.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
// Either spelling of x86 counts, 64-bit or 32-bit: the first two macros are those of GCC and
// Clang, the _M_ pair those of Visual C++.
#define BLOCKDCT_X86 1
#else
// Defined as 0 rather than left undefined, so test it with #if: #ifdef would hold on every target.
#define BLOCKDCT_X86 0
#endif

// The namespace keeps the paths' equal function names apart at link time. These signatures must
// stay in step with BLOCKDCT_DEFINE_PATH below: a parameter type changed in one alone makes a
// second overload, and callers of the declared one fail to link.
#define BLOCKDCT_DECLARE_PATH(path)                                 \
    namespace path {                                                \
    void forwardBytes(const std::uint8_t* input, double* output);   \
    void forwardReals(const double* input, double* output);         \
    void inverseBytes(const std::uint8_t* input, double* output);   \
    void inverseReals(const double* input, double* output);         \
    }

// Outside the #if, since plain C++ builds on every target. This expands to
// scalarPath::forwardBytes and its three siblings at global scope, with no semicolon needed after
// the closing brace.
BLOCKDCT_DECLARE_PATH(scalarPath)
#if BLOCKDCT_X86
BLOCKDCT_DECLARE_PATH(sse2Path)
BLOCKDCT_DECLARE_PATH(avx2Path)
#endif

#undef BLOCKDCT_DECLARE_PATH

// Defines a path's four transforms from its pack.
#define BLOCKDCT_DEFINE_PATH(path, Pack)                                                   \
    namespace path {                                                                       \
    void forwardBytes(const std::uint8_t* input, double* output) {                         \
        BlockKernel<Pack, Direction::forward, std::uint8_t>::run(input, output);           \
    }                                                                                      \
    void forwardReals(const double* input, double* output) {                               \
        BlockKernel<Pack, Direction::forward, double>::run(input, output);                 \
    }                                                                                      \
    void inverseBytes(const std::uint8_t* input, double* output) {                         \
        BlockKernel<Pack, Direction::inverse, std::uint8_t>::run(input, output);           \
    }                                                                                      \
    void inverseReals(const double* input, double* output) {                               \
        BlockKernel<Pack, Direction::inverse, double>::run(input, output);                 \
    }                                                                                      \
    }
