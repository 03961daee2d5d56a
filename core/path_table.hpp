// The core's evaluation paths, for the public functions, tests and
// benchmarks: each path's name, whether this CPU and its operating system run
// it, and its transforms. Every path gives the same bits.
#pragma once

#include "direction.hpp"

#include <cstddef>
#include <cstdint>

namespace blockdct {

// A path's forms for tiles in any layout: X(i, j) at input[i*row + j*column];
// into columns, column v of Y at output + outputLine*v; into rows, row u of Y
// at output + outputLine*u.
struct StridedForms {
    void (*reals)(const double* input, std::ptrdiff_t row, std::ptrdiff_t column, double* output,
                  std::ptrdiff_t outputLine);
    void (*bytes)(const std::uint8_t* input, std::ptrdiff_t row, std::ptrdiff_t column, double* output,
                  std::ptrdiff_t outputLine);
};

// One direction's transforms: of a block of bytes and of doubles (the
// public functions'), and the strided forms into columns and into rows. A
// type of its own for each direction, so that a path's transforms of one
// direction cannot be given where the other's go.
template <Direction direction>
struct DirectionTransforms {
    void (*bytes)(const std::uint8_t* input, double* output);
    void (*reals)(const double* input, double* output);
    StridedForms intoColumns, intoRows;
};

struct Transforms {
    DirectionTransforms<Direction::forward> forward;
    DirectionTransforms<Direction::inverse> inverse;
    // forward.bytes and inverse.bytes give their bits in any floating-point
    // mode, and raise no exception flag: they need no mode check. (The
    // strided forms always need it.)
    bool bytesInAnyMode;
};

struct TransformPath {
    const char* name;
    bool (*runsHere)();
    const Transforms& transforms;
};

struct PathTable {
    const TransformPath* first;
    std::size_t count;
    const TransformPath* begin() const { return first; }
    const TransformPath* end() const { return first + count; }
};

// The paths built into this binary, slowest first (the first one, scalar,
// runs everywhere).
PathTable transformPaths();

// The fastest path that runs here: the one the public functions take. Asked
// per call; it keeps no state.
const TransformPath& dispatchedPath();

// Each path's transforms, from its own file compiled for its instruction set.
extern const Transforms scalarTransforms, sse2Transforms, avxTransforms, avx2Transforms, avx512Transforms;

} // namespace blockdct
