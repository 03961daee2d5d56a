// The whole-array layer: every tile of arrays of every element type, shape and
// stride, for thread counts 1, 2, 7 and the machine's, must be bit for bit
// what the block functions give for that tile; nothing outside the tiles is
// written; bad shapes are refused.
#include "block_array.hpp"
#include "block_transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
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
        d == Direction::forward ? forwardDct8x8(block, out) : inverseDct8x8(block, out);
    } else {
        double block[64];
        for (int c = 0; c < 8; ++c)
            for (int r = 0; r < 8; ++r) block[r + 8 * c] = static_cast<double>(tile[r + leading * c]);
        d == Direction::forward ? forwardDct8x8(block, out) : inverseDct8x8(block, out);
    }
}

template <class T>
void callTyped(Direction d, const T* in, double* out, const BlockArray& a, unsigned threads) {
    d == Direction::forward ? blockdct::forwardDctBlocks(in, out, a, threads)
                            : blockdct::inverseDctBlocks(in, out, a, threads);
}

// Shapes: a single tile, tall, wide, pages, tiles inside larger arrays
// (leading dimensions and page strides beyond the shape), and arrays large
// enough to be split over 2 and 7 threads, with ranges that end mid-column.
struct Shape {
    const char* name;
    BlockArray array;
};
BlockArray shape(std::size_t rows, std::size_t columns, std::size_t pages, std::size_t inLead = 0,
                 std::size_t outLead = 0, std::size_t inPage = 0, std::size_t outPage = 0) {
    BlockArray a;
    a.rows = rows, a.columns = columns, a.pages = pages;
    a.inputLeading = inLead, a.outputLeading = outLead, a.inputPageStride = inPage, a.outputPageStride = outPage;
    return a;
}
const Shape shapes[] = {
    {"8x8", shape(8, 8, 1)},
    {"24x8", shape(24, 8, 1)},
    {"8x40", shape(8, 40, 1)},
    {"16x24x3", shape(16, 24, 3)},
    {"plane 16x16 in 21-row input and 18-row output", shape(16, 16, 1, 21, 18)},
    {"pages with gaps", shape(8, 16, 3, 9, 10, 9 * 16 + 5, 10 * 16 + 3)},
    {"512x264x2, split over threads", shape(512, 264, 2)},
    {"8x65536, one tile row", shape(8, 65536, 1)},
};

template <class T> ElementType erasedType();
template <> ElementType erasedType<double>() { return ElementType::float64; }
template <> ElementType erasedType<float>() { return ElementType::float32; }
template <> ElementType erasedType<std::uint8_t>() { return ElementType::uint8; }
template <> ElementType erasedType<bool>() { return ElementType::logical; }
template <> ElementType erasedType<std::int8_t>() { return ElementType::int8; }
template <> ElementType erasedType<std::uint16_t>() { return ElementType::uint16; }
template <> ElementType erasedType<std::int16_t>() { return ElementType::int16; }
template <> ElementType erasedType<std::uint32_t>() { return ElementType::uint32; }
template <> ElementType erasedType<std::int32_t>() { return ElementType::int32; }

template <class T>
void checkEveryTile(const Shape& s) {
    const BlockArray& a = s.array;
    const std::size_t inLead = a.inputLeading ? a.inputLeading : a.rows;
    const std::size_t outLead = a.outputLeading ? a.outputLeading : a.rows;
    const std::size_t inPage = a.inputPageStride ? a.inputPageStride : inLead * a.columns;
    const std::size_t outPage = a.outputPageStride ? a.outputPageStride : outLead * a.columns;
    std::mt19937_64 rng(a.rows * 131 + a.columns * 7 + a.pages);
    const std::size_t elements = inPage * a.pages; // not std::vector: bool elements must be bytes
    std::unique_ptr<T[]> input(new T[elements]), before(new T[elements]);
    for (std::size_t k = 0; k < elements; ++k) input[k] = randomValue<T>(rng);
    std::memcpy(before.get(), input.get(), elements * sizeof(T));
    const double unwritten = -1234.5;

    for (Direction d : {Direction::forward, Direction::inverse}) {
        std::vector<double> expected(outPage * a.pages, unwritten);
        for (std::size_t p = 0; p < a.pages; ++p)
            for (std::size_t j = 0; j < a.columns; j += 8)
                for (std::size_t i = 0; i < a.rows; i += 8) {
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
            blockdct::transformBlocks(d, input.get(), erasedType<T>(), erased.data(), a, threads);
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

// Large enough to be split over threads and to be written past the caches.
TEST(EveryTileOfALargeArray, EqualsTheBlockFunctionsWhenStreamedOverThreads) {
    checkEveryTile<double>({"1024x2048", shape(1024, 2048, 1)});
}

// A process may run with subnormals flushed to zero (a fast-math library
// sets that for every thread when it loads); conversions and sums must not
// change with it, and the caller's mode must be back afterwards.
#if defined(__x86_64__) || defined(__i386__)
TEST(FloatingPointMode, FlushToZeroInTheCallerChangesNoBit) {
    std::vector<float> input(16 * 16, std::numeric_limits<float>::denorm_min() * 5);
    for (std::size_t k = 0; k < input.size(); k += 3) input[k] = 1e-30f;
    BlockArray a = shape(16, 16, 1);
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
    const BlockArray a = shape(16, 16, 1);
    struct Call { const char* what; std::function<void()> run; };
    const Call calls[] = {{"forwardDctBlocks", [&] { blockdct::forwardDctBlocks(input.data(), out.data(), a, 1); }},
                          {"forwardDct8x8", [&] { forwardDct8x8(input.data(), out.data()); }}};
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
    const BlockArray a = shape(512, 264, 2);
    std::vector<double> input(a.rows * a.columns * a.pages);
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
    for (BlockArray a : {shape(0, 8, 1), shape(8, 0, 1), shape(8, 8, 0), shape(0, 0, 5)}) {
        blockdct::forwardDctBlocks(static_cast<const double*>(nullptr), &out, a, 0);
        EXPECT_EQ(out, 7);
    }
}

TEST(BlockArrayShape, RefusesWhatIsNotWholeTilesOrStridesThatOverlap) {
    std::vector<double> in(64 * 64), out(64 * 64);
    for (BlockArray a : {shape(12, 8, 1), shape(8, 4, 1), shape(16, 16, 1, 8), shape(16, 16, 1, 0, 15),
                         shape(8, 8, 2, 0, 0, 63), shape(8, 8, 2, 0, 0, 0, 56)})
        EXPECT_THROW(blockdct::forwardDctBlocks(in.data(), out.data(), a, 1), std::invalid_argument);
}

} // namespace
