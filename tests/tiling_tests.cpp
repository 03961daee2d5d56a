// The whole-array layer: every tile of arrays of every element type, shape and
// stride, for thread counts 1, 2, 7 and the machine's, must be bit for bit
// what the block functions give for that tile; nothing outside the tiles is
// written; bad shapes are refused.
#include "block_array.hpp"
#include "block_transform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

using blockdct::BlockArray;
using blockdct::Direction;
using blockdct::ElementType;

// Random values of each type over its whole range; the floating-point types
// also get NaN, infinities, subnormals and negative zeros among them.
template <class T>
T randomValue(std::mt19937_64& rng) {
    if constexpr (std::is_floating_point_v<T>) {
        using limits = std::numeric_limits<T>;
        const T specials[] = {limits::quiet_NaN(), limits::infinity(), -limits::infinity(), limits::denorm_min(),
                              -limits::denorm_min() * 77, limits::min() / 3, T(-0.0), limits::max()};
        if (rng() % 8 == 0) return specials[rng() % 8];
        const double magnitude = std::ldexp(double(rng() % 1000) / 7, int(rng() % 80) - 40);
        return static_cast<T>(rng() % 2 ? magnitude : -magnitude);
    } else if constexpr (std::is_same_v<T, bool>) {
        return rng() % 2;
    } else {
        return static_cast<T>(rng()); // every bit pattern: the whole range
    }
}

// The expected output of one tile: the block function on the tile as bytes
// (uint8, logical) or as doubles (every other type).
template <class T>
void expectedTile(Direction d, const T* tile, std::size_t leading, double* out) {
    if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, bool>) {
        std::uint8_t block[64];
        for (int c = 0; c < 8; ++c)
            for (int r = 0; r < 8; ++r) block[r + 8 * c] = static_cast<std::uint8_t>(tile[r + leading * c]);
        d == Direction::forward ? blockdct::forwardDct8x8(block, out) : blockdct::inverseDct8x8(block, out);
    } else {
        double block[64];
        for (int c = 0; c < 8; ++c)
            for (int r = 0; r < 8; ++r) block[r + 8 * c] = static_cast<double>(tile[r + leading * c]);
        d == Direction::forward ? blockdct::forwardDct8x8(block, out) : blockdct::inverseDct8x8(block, out);
    }
}

template <class T>
void callTyped(Direction d, const T* in, double* out, const BlockArray& a, unsigned threads) {
    d == Direction::forward ? blockdct::forwardDctBlocks(in, out, a, threads)
                            : blockdct::inverseDctBlocks(in, out, a, threads);
}

// Shapes: a single tile, tall, wide, pages, tiles inside larger arrays
// (leading dimensions and page strides beyond the shape, given or left to
// their defaults), and arrays large enough to be split over 2 and 7
// threads, with ranges that end mid-column.
struct Shape {
    const char* name;
    std::size_t rows, columns, pages;
    blockdct::ColumnMajorSide in, out;
};
BlockArray arrayOf(const Shape& s) { return blockdct::columnMajorArray(s.rows, s.columns, s.pages, s.in, s.out); }
const Shape shapes[] = {
    {"8x8", 8, 8, 1},
    {"24x8", 24, 8, 1},
    {"8x40", 8, 40, 1},
    {"16x24x3", 16, 24, 3},
    {"plane 16x16 in 21-row input and 18-row output", 16, 16, 1, {21}, {18}},
    {"pages with gaps", 8, 16, 3, {9, 9 * 16 + 5}, {10, 10 * 16 + 3}},
    {"pages of planes in 12-row input and 10-row output, default page strides", 8, 16, 3, {12}, {10}},
    {"512x264x2, split over threads", 512, 264, 2},
    {"8x65536, one tile row", 8, 65536, 1},
};

template <class T>
void checkEveryTile(const Shape& s) {
    const BlockArray a = arrayOf(s);
    const std::size_t inLead = a.axes[1].inputStride, outLead = a.axes[1].outputStride;
    const std::size_t inPage = a.axes[2].inputStride, outPage = a.axes[2].outputStride;
    std::mt19937_64 rng(s.rows * 131 + s.columns * 7 + s.pages);
    const std::size_t elements = inPage * s.pages; // not std::vector: bool elements must be bytes
    std::unique_ptr<T[]> input(new T[elements]), before(new T[elements]);
    for (std::size_t k = 0; k < elements; ++k) input[k] = randomValue<T>(rng);
    std::memcpy(before.get(), input.get(), elements * sizeof(T));
    const double unwritten = -1234.5;

    for (Direction d : {Direction::forward, Direction::inverse}) {
        std::vector<double> expected(outPage * s.pages, unwritten);
        for (std::size_t p = 0; p < s.pages; ++p)
            for (std::size_t j = 0; j < s.columns; j += 8)
                for (std::size_t i = 0; i < s.rows; i += 8) {
                    double tile[64];
                    expectedTile(d, &input[p * inPage + j * inLead + i], inLead, tile);
                    for (int c = 0; c < 8; ++c)
                        std::memcpy(&expected[p * outPage + (j + c) * outLead + i], tile + 8 * c, 64);
                }
        for (unsigned threads : {1u, 2u, 7u, 0u}) {
            SCOPED_TRACE(std::string(s.name) + (d == Direction::forward ? ", forward" : ", inverse") +
                         ", threads " + std::to_string(threads));
            std::vector<double> typed(expected.size(), unwritten), erased(expected.size(), unwritten);
            callTyped(d, input.get(), typed.data(), a, threads);
            ASSERT_EQ(std::memcmp(typed.data(), expected.data(), typed.size() * sizeof(double)), 0);
            ASSERT_EQ(std::memcmp(input.get(), before.get(), elements * sizeof(T)), 0) << "input changed";
            blockdct::transformBlocks(d, input.get(), blockdct::elementTypeOf<T>(), erased.data(), a, threads);
            ASSERT_EQ(std::memcmp(erased.data(), expected.data(), erased.size() * sizeof(double)), 0);
        }
    }
}

template <class T>
class EveryTile : public ::testing::Test {};
using ElementTypes = ::testing::Types<double, float, std::uint8_t, bool, std::int8_t, std::uint16_t, std::int16_t,
                                      std::uint32_t, std::int32_t>;
TYPED_TEST_SUITE(EveryTile, ElementTypes);

TYPED_TEST(EveryTile, EqualsTheBlockFunctionsForEveryShapeAndThreadCount) {
    for (const Shape& s : shapes) checkEveryTile<TypeParam>(s);
}

// Layouts given by element strides of either sign, input and output each:
// row-major (what numpy makes by default), one side transposed against the
// other, reversed rows or columns, every other element, pages interleaved
// with the columns (an H x W x 3 image read as three pages), reversed pages,
// an input page repeated (stride 0), and sizes that split over threads, end
// in part squares of tiles (taken square by square where input and output
// lie across each other) and stream a row-major output past the caches.
// A side's element strides along rows, columns and pages.
struct Strides {
    std::ptrdiff_t row, column, page;
};
struct StridedLayout {
    const char* name;
    std::size_t rows, columns, pages;
    Strides in, out;
};
BlockArray stridedArray(std::size_t rows, std::size_t columns, std::size_t pages, Strides in, Strides out) {
    BlockArray a;
    a.axisCount = 3;
    a.axes[0] = {rows, in.row, out.row};
    a.axes[1] = {columns, in.column, out.column};
    a.axes[2] = {pages, in.page, out.page};
    return a;
}
const StridedLayout stridedLayouts[] = {
    {"row-major in and out", 16, 24, 1, {24, 1, 0}, {24, 1, 0}},
    {"row-major in, column-major out", 16, 24, 2, {24, 1, 16 * 24}, {1, 16, 16 * 24}},
    {"column-major in, row-major out", 16, 24, 2, {1, 16, 16 * 24}, {24, 1, 16 * 24}},
    {"rows reversed in, columns reversed out", 16, 8, 1, {-1, 16, 0}, {8, -1, 0}},
    {"every other element", 8, 16, 2, {2, 2 * 8, 2 * 8 * 16}, {3, 3 * 8 * 2, 3 * 8}},
    {"pages interleaved with columns", 16, 8, 3, {8 * 3, 3, 1}, {8 * 3, 3, 1}},
    {"pages reversed", 8, 8, 3, {8, 1, -64}, {1, 8, -64}},
    {"one input page repeated", 8, 16, 3, {16, 1, 0}, {1, 8, 128}},
    {"row-major, split over threads", 264, 512, 2, {512, 1, 264 * 512}, {512, 1, 264 * 512}},
    {"row-major in, column-major out, split over threads", 512, 264, 2, {264, 1, 264 * 512}, {1, 512, 264 * 512}},
    {"column-major in, row-major out, 33 x 65 tiles, split over threads", 264, 520, 1, {1, 264, 0}, {520, 1, 0}},
    {"row-major in, every third element out, 9 x 17 tiles", 72, 136, 2, {136, 1, 72 * 136}, {3, 3 * 72, 3 * 72 * 136}},
};

// The span of elements a side's strides reach, as offsets from its first
// element: [low, high].
std::pair<std::ptrdiff_t, std::ptrdiff_t> ndReach(const std::vector<std::size_t>& shape,
                                                  const std::vector<std::ptrdiff_t>& strides) {
    std::ptrdiff_t low = 0, high = 0;
    for (std::size_t k = 0; k < shape.size(); ++k) {
        // From the first element to the last along axis k.
        const std::ptrdiff_t toLast = strides[k] * static_cast<std::ptrdiff_t>(shape[k] - 1);
        (toLast < 0 ? low : high) += toLast;
    }
    return {low, high};
}

std::pair<std::ptrdiff_t, std::ptrdiff_t> reach(const StridedLayout& l, const Strides& s) {
    return ndReach({l.rows, l.columns, l.pages}, {s.row, s.column, s.page});
}

// binary16 to double by arithmetic, not by the bits as the layer does it.
double fromHalf(std::uint16_t h) {
    const int exponent = (h >> 10) & 31, fraction = h & 1023;
    const double magnitude = exponent == 31 ? (fraction ? std::numeric_limits<double>::quiet_NaN() : INFINITY)
                             : exponent == 0 ? std::ldexp(fraction, -24)
                                             : std::ldexp(fraction + 1024, exponent - 25);
    return h >> 15 ? -magnitude : magnitude;
}

template <class T>
void checkStrided(const StridedLayout& l, ElementType type, unsigned threads) {
    const auto [inLow, inHigh] = reach(l, l.in);
    const auto [outLow, outHigh] = reach(l, l.out);
    std::mt19937_64 rng(l.rows * 3 + l.columns + l.pages);
    const std::size_t inSize = static_cast<std::size_t>(inHigh - inLow + 1);
    std::unique_ptr<T[]> input(new T[inSize]), before(new T[inSize]);
    for (std::size_t k = 0; k < inSize; ++k) input[k] = randomValue<T>(rng);
    std::memcpy(before.get(), input.get(), inSize * sizeof(T));
    const T* in = input.get() - inLow; // element (0, 0, 0)
    const double unwritten = -1234.5;
    const BlockArray a = stridedArray(l.rows, l.columns, l.pages, l.in, l.out);
    for (Direction d : {Direction::forward, Direction::inverse}) {
        SCOPED_TRACE(std::string(l.name) + (d == Direction::forward ? ", forward" : ", inverse") + ", threads " +
                     std::to_string(threads));
        std::vector<double> expected(static_cast<std::size_t>(outHigh - outLow + 1), unwritten);
        std::vector<double> got(expected.size(), unwritten);
        for (std::size_t p = 0; p < l.pages; ++p)
            for (std::size_t i = 0; i < l.rows; i += 8)
                for (std::size_t j = 0; j < l.columns; j += 8) {
                    auto at = [&](const Strides& s, std::size_t r, std::size_t c) {
                        return static_cast<std::ptrdiff_t>(i + r) * s.row + static_cast<std::ptrdiff_t>(j + c) * s.column +
                               static_cast<std::ptrdiff_t>(p) * s.page;
                    };
                    T tile[64];
                    for (int c = 0; c < 8; ++c)
                        for (int r = 0; r < 8; ++r) tile[r + 8 * c] = in[at(l.in, r, c)];
                    if constexpr (std::is_same_v<T, std::uint8_t>)
                        if (type == ElementType::logical)
                            for (T& v : tile) v = v != 0;
                    double result[64];
                    if (type == ElementType::float16) {
                        double block[64];
                        for (int k = 0; k < 64; ++k) block[k] = fromHalf(static_cast<std::uint16_t>(tile[k]));
                        d == Direction::forward ? blockdct::forwardDct8x8(block, result) : blockdct::inverseDct8x8(block, result);
                    } else {
                        expectedTile(d, tile, 8, result);
                    }
                    for (int c = 0; c < 8; ++c)
                        for (int r = 0; r < 8; ++r) expected[at(l.out, r, c) - outLow] = result[r + 8 * c];
                }
        blockdct::transformBlocks(d, in, type, got.data() - outLow, a, threads);
        ASSERT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(double)), 0);
        ASSERT_EQ(std::memcmp(input.get(), before.get(), inSize * sizeof(T)), 0) << "input changed";
    }
}

TEST(StridedLayouts, EveryTileEqualsTheBlockFunctionsForEveryElementType) {
    for (const StridedLayout& l : stridedLayouts)
        for (unsigned threads : {1u, 3u}) {
            checkStrided<double>(l, ElementType::float64, threads);
            checkStrided<float>(l, ElementType::float32, threads);
            checkStrided<std::uint8_t>(l, ElementType::uint8, threads);
            checkStrided<bool>(l, ElementType::logical, threads);
            checkStrided<std::int8_t>(l, ElementType::int8, threads);
            checkStrided<std::uint16_t>(l, ElementType::uint16, threads);
            checkStrided<std::int16_t>(l, ElementType::int16, threads);
            checkStrided<std::uint32_t>(l, ElementType::uint32, threads);
            checkStrided<std::int32_t>(l, ElementType::int32, threads);
            checkStrided<std::uint16_t>(l, ElementType::float16, threads); // every bit pattern
            checkStrided<std::uint8_t>(l, ElementType::logical, threads); // every byte, nonzero ones read as 1
        }
}

// A row-major output of 16 MiB is streamed past the caches a tile row at a time.
TEST(StridedLayouts, ALargeRowMajorArrayEqualsTheBlockFunctionsWhenStreamedOverThreads) {
    const StridedLayout l = {"1024x2048 row-major", 1024, 2048, 1, {2048, 1, 0}, {2048, 1, 0}};
    checkStrided<double>(l, ElementType::float64, 0);
}

// An output off the 16-byte grid, large enough to be streamed were it on it:
// written with plain stores, the same bits as into an aligned one.
TEST(EveryTileOfALargeArray, OffTheSixteenByteGridEqualsAnAlignedOutput) {
    const BlockArray a = blockdct::columnMajorArray(1024, 2048);
    std::vector<double> input(1024 * 2048);
    std::mt19937_64 rng(16);
    for (double& x : input) x = randomValue<double>(rng);
    // Whatever the allocator's alignment: one output on the grid, one off it.
    std::vector<double> first(input.size() + 1), second(input.size() + 1);
    const bool onGrid = reinterpret_cast<std::uintptr_t>(first.data()) % 16 == 0;
    double* aligned = onGrid ? first.data() : first.data() + 1;
    const bool secondOnGrid = reinterpret_cast<std::uintptr_t>(second.data()) % 16 == 0;
    double* offGrid = secondOnGrid ? second.data() + 1 : second.data();
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 16, 0u);
    ASSERT_NE(reinterpret_cast<std::uintptr_t>(offGrid) % 16, 0u);
    blockdct::forwardDctBlocks(input.data(), aligned, a, 2);
    blockdct::forwardDctBlocks(input.data(), offGrid, a, 2);
    EXPECT_EQ(std::memcmp(aligned, offGrid, input.size() * sizeof(double)), 0);
}

// Every element in the place of its tile, when input and output are one
// array: a transform in place.
// On one thread, and split over three, where a part that ran into the next
// part's tiles would transform those twice.
TEST(StridedLayouts, InPlaceInTheSameLayoutEqualsACallIntoAnotherArray) {
    struct Case {
        std::size_t rows, columns, pages;
        unsigned threads;
    };
    for (const Case& c : {Case{64, 48, 2, 2}, Case{128, 136, 24, 3}}) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads");
        const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(c.rows * c.columns);
        const std::ptrdiff_t columns = static_cast<std::ptrdiff_t>(c.columns);
        const BlockArray a = stridedArray(c.rows, c.columns, c.pages, {columns, 1, plane}, {columns, 1, plane});
        std::vector<double> data(c.rows * c.columns * c.pages);
        std::mt19937_64 rng(9);
        for (double& x : data) x = randomValue<double>(rng);
        std::vector<double> apart(data.size());
        blockdct::forwardDctBlocks(data.data(), apart.data(), a, c.threads);
        blockdct::forwardDctBlocks(data.data(), data.data(), a, c.threads);
        EXPECT_EQ(std::memcmp(data.data(), apart.data(), data.size() * sizeof(double)), 0);
    }
}

TEST(StridedLayouts, RefusesOutputStridesThatMakeElementsOverlap) {
    std::vector<double> in(64 * 64), out(64 * 64);
    const Strides overlapping[] = {{1, 4, 0}, {0, 8, 0}, {16, 1, 8}, {-1, 7, 0}, {-1, 8, 256}};
    for (const Strides& s : overlapping) {
        const BlockArray a = stridedArray(16, 16, 2, {1, 16, 256}, s);
        EXPECT_TRUE(blockdct::outputElementsCoincide(a)) << s.row << " " << s.column << " " << s.page;
        EXPECT_THROW(blockdct::forwardDctBlocks(in.data(), out.data() + 32 * 32, a, 1), std::invalid_argument)
            << s.row << " " << s.column << " " << s.page;
    }
}

// Arrays of any number of axes, the tile axes any two of them, in either
// order (rows after columns: each plane read transposed), with strides of
// either sign, axes that merge and axes that do not, and lengths of 1.
struct NdLayout {
    const char* name;
    std::vector<std::size_t> shape;
    int rowAxis, columnAxis;
    std::vector<std::ptrdiff_t> in, out;
};

// numpy's C order over a shape, in elements.
std::vector<std::ptrdiff_t> cOrder(const std::vector<std::size_t>& shape) {
    std::vector<std::ptrdiff_t> strides(shape.size());
    std::ptrdiff_t step = 1;
    for (std::size_t k = shape.size(); k-- > 0;) strides[k] = step, step *= static_cast<std::ptrdiff_t>(shape[k]);
    return strides;
}

const NdLayout ndLayouts[] = {
    {"4 axes, C order, tiles on axes 1 and 3", {3, 16, 2, 24}, 1, 3, cOrder({3, 16, 2, 24}), cOrder({3, 16, 2, 24})},
    {"5 axes with lengths of 1, tiles on the last two", {2, 1, 3, 8, 16}, 3, 4, cOrder({2, 1, 3, 8, 16}),
     cOrder({2, 1, 3, 8, 16})},
    {"tiles on axes (2, 0): every plane transposed", {16, 3, 8}, 2, 0, cOrder({16, 3, 8}), cOrder({16, 3, 8})},
    {"outer axes reversed in, column-major out", {2, 3, 8, 16}, 2, 3, {-3 * 128, -128, 16, 1},
     {8 * 16, 2 * 8 * 16, 1, 8}},
    {"split over threads, 4 axes", {4, 2, 256, 264}, 2, 3, cOrder({4, 2, 256, 264}), cOrder({4, 2, 256, 264})},
    {"outer axes that step over each other on the input side only", {2, 3, 8, 8}, 2, 3, cOrder({2, 3, 8, 8}),
     {256, 64, 8, 1}},
};

BlockArray ndArray(const NdLayout& l) {
    BlockArray a;
    a.axisCount = static_cast<int>(l.shape.size());
    a.rowAxis = l.rowAxis, a.columnAxis = l.columnAxis;
    for (int k = 0; k < a.axisCount; ++k) a.axes[k] = {l.shape[k], l.in[k], l.out[k]};
    return a;
}

// Each tile of each plane, by the block functions, written into expected at
// the output's strides.
void ndExpected(Direction d, const NdLayout& l, const double* in, double* out) {
    std::vector<std::size_t> index(l.shape.size(), 0);
    const std::size_t rows = l.shape[l.rowAxis], columns = l.shape[l.columnAxis];
    for (;;) {
        for (std::size_t i = 0; i < rows; i += 8)
            for (std::size_t j = 0; j < columns; j += 8) {
                double block[64], result[64];
                auto at = [&](const std::vector<std::ptrdiff_t>& s, std::size_t r, std::size_t c) {
                    std::ptrdiff_t o = static_cast<std::ptrdiff_t>(i + r) * s[l.rowAxis] +
                                       static_cast<std::ptrdiff_t>(j + c) * s[l.columnAxis];
                    for (std::size_t k = 0; k < index.size(); ++k) o += static_cast<std::ptrdiff_t>(index[k]) * s[k];
                    return o;
                };
                for (int c = 0; c < 8; ++c)
                    for (int r = 0; r < 8; ++r) block[r + 8 * c] = in[at(l.in, r, c)];
                d == Direction::forward ? blockdct::forwardDct8x8(block, result) : blockdct::inverseDct8x8(block, result);
                for (int c = 0; c < 8; ++c)
                    for (int r = 0; r < 8; ++r) out[at(l.out, r, c)] = result[r + 8 * c];
            }
        std::size_t k = 0;
        for (; k < index.size(); ++k) {
            if (static_cast<int>(k) == l.rowAxis || static_cast<int>(k) == l.columnAxis) continue;
            if (++index[k] < l.shape[k]) break;
            index[k] = 0;
        }
        if (k == index.size()) return;
    }
}

TEST(NdLayouts, EveryTileOfEveryPlaneEqualsTheBlockFunctions) {
    for (const NdLayout& l : ndLayouts)
        for (Direction d : {Direction::forward, Direction::inverse})
            for (unsigned threads : {1u, 3u}) {
                SCOPED_TRACE(std::string(l.name) + ", threads " + std::to_string(threads));
                const auto [inLow, inHigh] = ndReach(l.shape, l.in);
                const auto [outLow, outHigh] = ndReach(l.shape, l.out);
                std::vector<double> input(static_cast<std::size_t>(inHigh - inLow + 1));
                std::mt19937_64 rng(input.size());
                for (double& x : input) x = randomValue<double>(rng);
                std::vector<double> expected(static_cast<std::size_t>(outHigh - outLow + 1), -1234.5);
                std::vector<double> got(expected);
                ndExpected(d, l, input.data() - inLow, expected.data() - outLow);
                blockdct::transformBlocks(d, input.data() - inLow, ElementType::float64, got.data() - outLow, ndArray(l),
                                          threads);
                ASSERT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(double)), 0);
            }
}

// Input and output in one buffer, laid out differently (a transpose, a
// shifted copy, every other element over a packed one): the results are
// those of a call into another array, through the layer's own temporary.
TEST(NdLayouts, InputAndOutputSharingMemoryGiveTheBitsOfACallApart) {
    struct Case {
        const char* name;
        std::ptrdiff_t inOffset, outOffset;
        std::vector<std::ptrdiff_t> in, out;
    };
    const std::vector<std::size_t> shape = {2, 16, 24};
    const std::ptrdiff_t last = 2 * 16 * 24 - 1;
    const std::vector<std::ptrdiff_t> reversed = {-16 * 24, -24, -1};
    const Case cases[] = {
        {"transposed planes", 0, 0, cOrder(shape), {16 * 24, 1, 16}},
        {"shifted by half a plane", 0, 8 * 24, cOrder(shape), cOrder(shape)},
        {"every other element over packed", 0, 0, cOrder(shape), {2 * 16 * 24, 24 * 2, 2}},
        {"the output's first element on the input's last", 0, last, cOrder(shape), cOrder(shape)},
        {"a reversed input one element above the output", last + 1, 0, reversed, cOrder(shape)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NdLayout l{c.name, shape, 1, 2, c.in, c.out};
        std::vector<double> buffer(4 * 16 * 24 * 2);
        std::mt19937_64 rng(17);
        for (double& x : buffer) x = randomValue<double>(rng);
        const std::vector<double> original = buffer;
        std::vector<double> apart(buffer.size(), -1234.5), expected(buffer);
        blockdct::transformBlocks(Direction::forward, original.data() + c.inOffset, ElementType::float64,
                                  apart.data() + c.outOffset, ndArray(l), 2);
        // Where the output lies the results, elsewhere the buffer as it was.
        for (std::size_t k = 0; k < apart.size(); ++k)
            if (apart[k] != -1234.5 || std::isnan(apart[k])) expected[k] = apart[k];
        blockdct::transformBlocks(Direction::forward, buffer.data() + c.inOffset, ElementType::float64,
                                  buffer.data() + c.outOffset, ndArray(l), 2);
        EXPECT_EQ(std::memcmp(buffer.data(), expected.data(), buffer.size() * sizeof(double)), 0);
    }
}

// An output of doubles as a binding describes it: lengths and byte strides.
blockdct::ByteLayout outputBytes(const BlockArray& a) {
    blockdct::ByteLayout bytes;
    bytes.axisCount = a.axisCount;
    for (int k = 0; k < a.axisCount; ++k)
        bytes.axes[k] = {a.axes[k].length, a.axes[k].outputStride * static_cast<std::ptrdiff_t>(sizeof(double))};
    return bytes;
}

// Which output layouts make two elements one: a zero stride, strides that
// fold the shape onto itself (of either sign: the row stride's sign must
// not hide it), and the layouts that only look close (interleaved, which
// the layer computes through a temporary) or keep one element on an axis.
// Described in bytes, each gets the same verdict.
TEST(NdLayouts, OutputElementsCoincideExactlyWhereTwoIndicesMeet) {
    struct Case {
        Strides out;
        std::size_t pages;
        bool coincide;
    };
    const Case cases[] = {
        {{1, 16, 256}, 2, false}, {{0, 8, 128}, 2, true},    {{1, 4, 256}, 2, true},  {{16, 1, 8}, 2, true},
        {{-1, 16, -256}, 2, false}, {{2, 32, 1}, 2, false}, {{1, 16, 0}, 1, false},
        {{1, 16, 0}, 2, true},
    };
    for (const Case& c : cases) {
        const BlockArray a = stridedArray(16, 16, c.pages, {1, 16, 256}, c.out);
        EXPECT_EQ(blockdct::outputElementsCoincide(a), c.coincide)
            << c.out.row << " " << c.out.column << " " << c.out.page << ", " << c.pages << " pages";
        EXPECT_EQ(blockdct::elementsOverlap(outputBytes(a)), c.coincide)
            << "in bytes: " << c.out.row << " " << c.out.column << " " << c.out.page << ", " << c.pages << " pages";
        if (c.coincide) continue;
        const StridedLayout l{"an output that is apart", 16, 16, c.pages, {1, 16, 256}, c.out};
        checkStrided<double>(l, ElementType::float64, 2);
    }
    // Two elements one, found only after the search has tried many steps.
    const NdLayout deep{"a deep coincidence", {16, 16, 5, 4}, 0, 1, cOrder({16, 16, 5, 4}), {1873, 1868, 1797, 1727}};
    EXPECT_TRUE(blockdct::outputElementsCoincide(ndArray(deep)));
    EXPECT_TRUE(blockdct::elementsOverlap(outputBytes(ndArray(deep))));
}

// Byte strides that are not whole elements: two elements overlap where they
// share a byte. An axis of one is never stepped along, whatever its stride.
TEST(NdLayouts, ElementsOverlapWhereTwoElementsShareAByte) {
    struct Case {
        const char* name;
        std::vector<blockdct::ByteAxis> axes;
        std::size_t elementSize;
        bool overlap;
    };
    const Case cases[] = {
        {"doubles 16 bytes apart", {{8, 16}, {8, 128}}, 8, false},
        {"doubles 12 bytes apart", {{8, 12}, {8, 96}}, 8, false},
        {"doubles 12 bytes apart, reversed", {{8, -12}, {8, -96}}, 8, false},
        {"12-byte rows over 8-byte columns", {{2, 12}, {2, 8}}, 8, true},
        {"doubles 4 bytes apart", {{8, 4}, {8, 32}}, 8, true},
        {"a page 500 bytes on, over the last element's bytes", {{8, 8}, {8, 64}, {2, 500}}, 8, true},
        {"a page 516 bytes on, past the last element's bytes", {{8, 8}, {8, 64}, {2, 516}}, 8, false},
        {"an axis of one with an odd stride", {{8, 8}, {1, 3}, {8, 64}}, 8, false},
        {"an axis of one with an odd stride, 4-byte strides elsewhere", {{1, 5}, {8, 4}}, 8, true},
        {"an empty array", {{8, 4}, {0, 8}}, 8, false},
        {"no axes: one element", {}, 8, false},
        {"bytes one apart", {{8, 1}, {8, 8}}, 1, false},
    };
    for (const Case& c : cases) {
        blockdct::ByteLayout layout;
        layout.axisCount = static_cast<int>(c.axes.size());
        std::copy(c.axes.begin(), c.axes.end(), layout.axes);
        layout.elementSize = c.elementSize;
        EXPECT_EQ(blockdct::elementsOverlap(layout), c.overlap) << c.name;
    }
    // As many axes of two as there may be, with strides that are not whole
    // elements: more elements than the address space has bytes, and no room
    // for the elements' bytes as one more axis.
    blockdct::ByteLayout most;
    most.axisCount = blockdct::maxAxes;
    for (int k = 0; k < blockdct::maxAxes; ++k) most.axes[k] = {2, std::ptrdiff_t(12) << (k % 59)};
    EXPECT_TRUE(blockdct::elementsOverlap(most));
    for (int count : {-1, blockdct::maxAxes + 1}) {
        most.axisCount = count;
        EXPECT_THROW(blockdct::elementsOverlap(most), std::invalid_argument) << count << " axes";
    }
    most.axisCount = 2, most.elementSize = 0;
    EXPECT_THROW(blockdct::elementsOverlap(most), std::invalid_argument) << "elements of 0 bytes";
}

// Large enough to be split over threads and to be written past the caches.
TEST(EveryTileOfALargeArray, EqualsTheBlockFunctionsWhenStreamedOverThreads) {
    checkEveryTile<double>({"1024x2048", 1024, 2048, 1});
}

// A process may run with subnormals flushed to zero (a fast-math library
// sets that for every thread when it loads); conversions and sums must not
// change with it, and the caller's mode must be back afterwards.
#if defined(__x86_64__) || defined(__i386__)
TEST(FloatingPointMode, FlushToZeroInTheCallerChangesNoBit) {
    std::vector<float> input(16 * 16, std::numeric_limits<float>::denorm_min() * 5);
    for (std::size_t k = 0; k < input.size(); k += 3) input[k] = 1e-30f;
    const BlockArray a = blockdct::columnMajorArray(16, 16);
    std::vector<double> normal(input.size()), flushed(input.size());
    blockdct::forwardDctBlocks(input.data(), normal.data(), a, 1);
    const unsigned mode = _mm_getcsr();
    _mm_setcsr(mode | 0x8040); // flush to zero, denormals are zero
    blockdct::forwardDctBlocks(input.data(), flushed.data(), a, 1);
    const unsigned after = _mm_getcsr();
    _mm_setcsr(mode);
    EXPECT_EQ(after, mode | 0x8040);
    EXPECT_EQ(std::memcmp(normal.data(), flushed.data(), normal.size() * sizeof(double)), 0);
    EXPECT_NE(normal[0], 0.0);
}

// The exception flags a call raises show afterwards whatever the caller's
// mode, beside those the caller had: as they do in the default mode, where
// nothing is changed or restored.
TEST(FloatingPointMode, TheFlagsACallRaisesShowInEveryMode) {
    constexpr unsigned inexact = 0x20, divideByZero = 0x04, flags = 0x3F;
    const std::vector<double> input(16 * 16, 1.0); // products of 1 and the table are exact, their sums not
    std::vector<double> out(input.size());
    const BlockArray a = blockdct::columnMajorArray(16, 16);
    struct Call { const char* what; std::function<void()> run; };
    const Call calls[] = {{"forwardDctBlocks", [&] { blockdct::forwardDctBlocks(input.data(), out.data(), a, 1); }},
                          {"forwardDct8x8", [&] { blockdct::forwardDct8x8(input.data(), out.data()); }}};
    const unsigned mode = _mm_getcsr();
    for (const Call& call : calls)
        for (unsigned extra : {0u, 0x8040u}) { // the default mode; flush to zero, denormals are zero
            SCOPED_TRACE(std::string(call.what) + (extra ? " with flush-to-zero" : " in the default mode"));
            _mm_setcsr((mode & ~flags) | extra | divideByZero);
            call.run();
            const unsigned after = _mm_getcsr();
            _mm_setcsr(mode);
            EXPECT_EQ(after & ~flags, (mode & ~flags) | extra) << "the mode is not the caller's";
            EXPECT_TRUE(after & inexact) << "the raised flag is hidden";
            EXPECT_TRUE(after & divideByZero) << "the caller's flag is lost";
        }
}
#endif

// Callers on several threads at once (one of them gets the kept workers, the
// others start threads of their own) all get the bits of a call alone.
TEST(ConcurrentCallers, EachGetsTheBitsOfACallAlone) {
    const BlockArray a = blockdct::columnMajorArray(512, 264, 2);
    std::vector<double> input(512 * 264 * 2);
    std::mt19937_64 rng(5);
    for (double& x : input) x = randomValue<double>(rng);
    std::vector<double> alone(input.size());
    blockdct::forwardDctBlocks(input.data(), alone.data(), a, 1);
    std::vector<std::vector<double>> results(6, std::vector<double>(input.size()));
    std::vector<std::thread> callers;
    for (std::size_t k = 0; k < results.size(); ++k)
        callers.emplace_back([&, k] {
            for (int repeat = 0; repeat < 5; ++repeat)
                blockdct::forwardDctBlocks(input.data(), results[k].data(), a, 2 + static_cast<unsigned>(k));
        });
    for (std::thread& caller : callers) caller.join();
    for (const std::vector<double>& r : results)
        EXPECT_EQ(std::memcmp(r.data(), alone.data(), r.size() * sizeof(double)), 0);
}

TEST(BlockArrayShape, EmptyArraysWriteNothing) {
    double out = 7;
    for (const BlockArray& a : {blockdct::columnMajorArray(0, 8), blockdct::columnMajorArray(8, 0),
                                blockdct::columnMajorArray(8, 8, 0), blockdct::columnMajorArray(0, 0, 5)}) {
        blockdct::forwardDctBlocks(static_cast<const double*>(nullptr), &out, a, 0);
        EXPECT_EQ(out, 7);
    }
}

TEST(BlockArrayShape, RefusesWhatIsNotWholeTilesOrStridesThatOverlap) {
    std::vector<double> in(64 * 64), out(64 * 64);
    for (const Shape& s : std::initializer_list<Shape>{{"12x8", 12, 8, 1},
                                                        {"8x4", 8, 4, 1},
                                                        {"input leading below the rows", 16, 16, 1, {8}},
                                                        {"output leading below the rows", 16, 16, 1, {}, {15}},
                                                        {"input pages overlapping", 8, 8, 2, {0, 63}},
                                                        {"output pages overlapping", 8, 8, 2, {}, {0, 56}}})
        EXPECT_THROW(blockdct::forwardDctBlocks(in.data(), out.data(), arrayOf(s), 1), std::invalid_argument) << s.name;
}

} // namespace
