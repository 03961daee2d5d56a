// Every 8x8 tile of a whole array in one call, on as many threads as pay.
//
// An array has from 2 to maxAxes axes, two of them the tiles' rows and
// columns; each axis has a length and, on each side, an element stride of
// either sign: the element of index (i0, i1, ...) lies at
// input[i0*axes[0].inputStride + i1*axes[1].inputStride + ...], where input
// points at element (0, 0, ...), likewise for the output. The lengths along
// the tile axes are multiples of 8. Every plane that fixes the other axes is
// cut into tiles, tile (i, j) being rows 8i..8i+7 and columns 8j..8j+7 of it,
// and its output is bit for bit what forwardDct8x8 / inverseDct8x8 give for
// that block: doubles as they are, bytes (and logical 0/1 bytes) through the
// byte transform, every other type converted exactly to double, tile by tile.
// The tiles of all the planes are one list, split over the threads; the
// result never depends on the thread count.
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

// One axis of an array: how many elements it has, and how far apart two
// neighbours along it lie on each side, in elements (not bytes).
struct Axis {
    std::size_t length;
    std::ptrdiff_t inputStride, outputStride;
};

// Only the first axisCount axes are read.
struct BlockArray {
    int axisCount = 2;
    int rowAxis = 0, columnAxis = 1;
    Axis axes[maxAxes];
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

// An array as bytes in memory, as numpy describes one: each axis's length
// and the bytes from one element along it to the next (either sign, any
// number), and each element's size in bytes.
struct ByteAxis {
    std::size_t length;
    std::ptrdiff_t stride; // in bytes
};
struct ByteLayout {
    int axisCount = 0;
    ByteAxis axes[maxAxes]; // only the first axisCount are read
    std::size_t elementSize = sizeof(double); // the layer's outputs are doubles
};

// Whether two elements of the layout coincide or share a byte, judged as
// outputElementsCoincide judges an output: an output the layer is handed in
// element strides is refused exactly where this says so of its bytes.
// Throws std::invalid_argument for an axis count outside 0..maxAxes or an
// element size of 0.
bool elementsOverlap(const ByteLayout& layout);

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
