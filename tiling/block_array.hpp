// Every 8x8 tile of a whole array in one call, on as many threads as pay.
//
// An array is column-major with pages: element (r, c, p) of the input lies at
// input[r + inputLeading*c + inputPageStride*p], likewise for the output, so a
// tile plane inside a larger array works. Any other layout (row-major,
// transposed, reversed, every other element) is given as element strides of
// either sign: element (r, c, p) at input[r*row + c*column + p*page], where
// input points at element (0, 0, 0). Rows and columns are multiples of 8;
// tile (i, j) of page p is rows 8i..8i+7, columns 8j..8j+7, and its output is
// bit for bit what forwardDct8x8 / inverseDct8x8 give for that block: doubles
// as they are, bytes (and logical 0/1 bytes) through the byte transform, every
// other type converted exactly to double, tile by tile. The result never
// depends on the thread count.
//
// threads: 0 = one per CPU this process may run on, 1 = the caller's thread
// only; a small array runs on the caller's thread whatever is asked. The
// rule (threadsFor), the threads and the workers kept between calls:
// worker_pool.hpp. Calls from
// several threads at once are safe. Input and output must not
// overlap, unless they are the same elements in the same layout (a transform
// in place); the input's elements may overlap one another (a stride of 0),
// the output's may not.
#pragma once

#include "direction.hpp"
#include "element_types.hpp"
#include "worker_pool.hpp"

#include <cstddef>
#include <cstdint>

namespace blockdct {

// In elements, not bytes.
struct ElementStrides {
    std::ptrdiff_t row = 1, column = 0, page = 0;
};

struct BlockArray {
    std::size_t rows = 0, columns = 0, pages = 1;
    std::size_t inputLeading = 0, outputLeading = 0;       // 0: rows
    std::size_t inputPageStride = 0, outputPageStride = 0; // 0: leading * columns
    // When set, these take the place of the leading dimension and page
    // stride of that side.
    bool inputStrided = false, outputStrided = false;
    ElementStrides inputStrides, outputStrides;
};

// The type-erased entry (input elements of the given type); throws
// std::invalid_argument when rows or columns are not multiples of 8 or a
// stride is too small for the shape.
void transformBlocks(Direction direction, const void* input, ElementType type, double* output,
                     const BlockArray& array, unsigned threads = 0);

// Typed forms. The bool forms, like ElementType::logical, read logical arrays
// as bytes, every nonzero byte as 1.
void forwardDctBlocks(const double* input, double* output, const BlockArray& array, unsigned threads = 0);
void forwardDctBlocks(const float* input, double* output, const BlockArray& array, unsigned threads = 0);
void forwardDctBlocks(const std::uint8_t* input, double* output, const BlockArray& array, unsigned threads = 0);
void forwardDctBlocks(const bool* input, double* output, const BlockArray& array, unsigned threads = 0);
void forwardDctBlocks(const std::int8_t* input, double* output, const BlockArray& array, unsigned threads = 0);
void forwardDctBlocks(const std::uint16_t* input, double* output, const BlockArray& array, unsigned threads = 0);
void forwardDctBlocks(const std::int16_t* input, double* output, const BlockArray& array, unsigned threads = 0);
void forwardDctBlocks(const std::uint32_t* input, double* output, const BlockArray& array, unsigned threads = 0);
void forwardDctBlocks(const std::int32_t* input, double* output, const BlockArray& array, unsigned threads = 0);
void inverseDctBlocks(const double* input, double* output, const BlockArray& array, unsigned threads = 0);
void inverseDctBlocks(const float* input, double* output, const BlockArray& array, unsigned threads = 0);
void inverseDctBlocks(const std::uint8_t* input, double* output, const BlockArray& array, unsigned threads = 0);
void inverseDctBlocks(const bool* input, double* output, const BlockArray& array, unsigned threads = 0);
void inverseDctBlocks(const std::int8_t* input, double* output, const BlockArray& array, unsigned threads = 0);
void inverseDctBlocks(const std::uint16_t* input, double* output, const BlockArray& array, unsigned threads = 0);
void inverseDctBlocks(const std::int16_t* input, double* output, const BlockArray& array, unsigned threads = 0);
void inverseDctBlocks(const std::uint32_t* input, double* output, const BlockArray& array, unsigned threads = 0);
void inverseDctBlocks(const std::int32_t* input, double* output, const BlockArray& array, unsigned threads = 0);

} // namespace blockdct
