// The core's evaluation paths, for tests and benchmarks: which ones this build
// and this CPU can run, and each one's four transforms. Every path gives the
// same bits; the public functions of block_transform.hpp take the fastest one
// the CPU supports.
#pragma once

#include <cstdint>

enum class TransformPath { scalar, sse2, avx2 };

inline constexpr TransformPath allTransformPaths[] = {TransformPath::scalar, TransformPath::sse2,
                                                     TransformPath::avx2};

struct TransformFunctions {
    void (*forwardBytes)(const std::uint8_t* input, double* output);
    void (*forwardReals)(const double* input, double* output);
    void (*inverseBytes)(const std::uint8_t* input, double* output);
    void (*inverseReals)(const double* input, double* output);
};

const char* pathName(TransformPath path);

// Built into this binary, and supported by this CPU and its operating system.
bool pathAvailable(TransformPath path);

// The path's transforms; all four null when the path is not available.
TransformFunctions pathFunctions(TransformPath path);

// The path the public functions take here.
TransformPath dispatchedPath();
