// Every 8x8 tile of a whole array in one call, on as many threads as pay.
//
// An array has from 2 to maxAxes axes, two of them the tiles' rows and
// columns; each side gives an element stride of either sign for every axis:
// the element of index (i0, i1, ...) lies at input[i0*inputStrides[0] +
// i1*inputStrides[1] + ...], where input points at element (0, 0, ...),
// likewise for the output. The lengths along the tile axes are multiples of
// 8. Every plane that fixes the other axes is cut into tiles, tile (i, j)
// being rows 8i..8i+7 and columns 8j..8j+7 of it, and its output is bit for
// bit what forwardDct8x8 / inverseDct8x8 give for that block: doubles as
// they are, bytes (and logical 0/1 bytes) through the byte transform, every
// other type converted exactly to double, tile by tile. The tiles of all the
// planes are one list, split over the threads; the result never depends on
// the thread count.
//
// threads: 0 = one per CPU this process may run on, 1 = the caller's thread
// only; a small array runs on the caller's thread whatever is asked. Calls
// from several threads at once are safe.
//
// The input's elements may coincide (a stride of 0), the output's may not:
// a call whose output strides make two elements one is refused. Input and
// output may share memory: unless they are the same elements in the same
// layout (a transform in place), the results are made in a temporary and
// copied out, as they are for an output whose elements the layer cannot
// show to be apart.
#pragma once

#include "direction.hpp"
#include "element_types.hpp"

#include <cstddef>
#include <cstdint>

namespace blockdct {

// The largest thread count the host entries and bindings take.
constexpr unsigned maxThreads = 1024;

// As many axes as numpy's arrays may have.
constexpr int maxAxes = 64;

// Only the first `axes` entries of each array are read.
struct BlockArray {
    int axes = 2;
    int rowAxis = 0, columnAxis = 1;
    std::size_t shape[maxAxes];
    std::ptrdiff_t inputStrides[maxAxes], outputStrides[maxAxes]; // in elements, not bytes
};

// The hosts' arrays: rows x columns x pages, column-major on each side, a
// side's element (r, c, p) at r + leading*c + pageStride*p (leading 0: rows;
// page stride 0: leading * columns). Throws std::invalid_argument for a
// leading dimension or page stride smaller than the shape it steps over.
struct ColumnMajorSide {
    std::size_t leading = 0, pageStride = 0;
};
BlockArray columnMajorArray(std::size_t rows, std::size_t columns, std::size_t pages = 1,
                            ColumnMajorSide input = {}, ColumnMajorSide output = {});

// Throws std::invalid_argument when the axes are out of range, the lengths
// along the tile axes are not multiples of 8, or the output's strides make
// two elements one.
void transformBlocks(Direction direction, const void* input, ElementType type, double* output,
                     const BlockArray& array, unsigned threads = 0);

// Whether the output's strides make two elements one (what transformBlocks
// refuses), for an entry that checks its arguments before it makes anything.
bool outputElementsCoincide(const BlockArray& array);

// The same over C++ element types (bool: logical arrays read as bytes,
// every nonzero byte as 1).
template <class Element>
void forwardDctBlocks(const Element* input, double* output, const BlockArray& array, unsigned threads = 0) {
    transformBlocks(Direction::forward, input, elementTypeOf<Element>(), output, array, threads);
}
template <class Element>
void inverseDctBlocks(const Element* input, double* output, const BlockArray& array, unsigned threads = 0) {
    transformBlocks(Direction::inverse, input, elementTypeOf<Element>(), output, array, threads);
}

} // namespace blockdct
