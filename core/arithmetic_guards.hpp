// What every path's file needs before the kernel: the guards that keep its
// arithmetic as written, the inlining attributes, and the bits of NaN and
// infinity.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "the block transforms must not be built with fast-math: it changes their results"
#endif
// For builds of these files that do not take cmake/Arithmetic.cmake's options.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#define BLOCKDCT_INLINE __forceinline
#define BLOCKDCT_NOINLINE __declspec(noinline)
#else
#define BLOCKDCT_INLINE inline __attribute__((always_inline))
#define BLOCKDCT_NOINLINE __attribute__((noinline))
#endif

// Internal linkage: each path's file gets its own copy, compiled for that path's
// instruction set, so the linker can never mix copies of different paths.
namespace {

// NaN and infinity are told by their bits, never by comparisons: Clang, for
// one, turns quiet comparisons into signalling ones.
constexpr std::uint64_t exponentBits = 0x7FF0000000000000, quietNanBits = 0x7FF8000000000000;
inline std::uint64_t bitsOf(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

} // namespace
