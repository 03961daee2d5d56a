// The tiles of an array are numbered page by page, within a page tile column
// by tile column, and within a column from the top; each thread takes one
// contiguous range of these numbers. A range covers whole stretches of the
// output's memory, so each thread is the first to write its part of a fresh
// output, and no two threads write the same cache line except where their
// ranges meet.
#include "block_array.hpp"

#include "floating_point_mode.hpp"
#include "transform_paths.hpp"
#include "worker_pool.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <functional>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <emmintrin.h>
#define BLOCKDCT_TILING_X86 1
#endif

namespace blockdct {
namespace {

// A plug-in may run in a process that flushes subnormals to zero, which would
// change the conversion of subnormal singles and every sum the core forms: a
// thread holds the default floating-point mode for all its tiles, and so
// takes the dispatched path's transforms directly, without the public
// functions' guard around every tile.
template <class Staged>
void (*pathTransform(Direction direction))(const Staged*, double*) {
    const Transforms& path = dispatchedPath().transforms;
    if constexpr (std::is_same_v<Staged, std::uint8_t>)
        return direction == Direction::forward ? path.forwardBytes : path.inverseBytes;
    else
        return direction == Direction::forward ? path.forwardReals : path.inverseReals;
}

// Outputs at least this large are written past the caches: the stores
// stream to memory without first reading each line in (bench/tiling_benchmark
// at 8192 x 8192: about a third less memory traffic), and an output this size
// would not stay cached for the caller anyway.
constexpr std::size_t streamingBytes = std::size_t(16) << 20;

// Writes n doubles of an output column (n even).
inline void storeColumn(double* out, const double* column, std::size_t n, bool streaming) {
#if BLOCKDCT_TILING_X86
    if (streaming) {
        for (std::size_t i = 0; i < n; i += 2) _mm_stream_pd(out + i, _mm_loadu_pd(column + i));
        return;
    }
#else
    (void)streaming;
#endif
    std::memcpy(out, column, n * sizeof(double));
}

// What a tile is staged as before the core transforms it: bytes stay bytes
// (the byte transform), every other element type becomes double.
template <class Element> struct StagedAs { using type = double; };
template <> struct StagedAs<std::uint8_t> { using type = std::uint8_t; };

template <class Element>
struct Job {
    using Staged = typename StagedAs<Element>::type;
    void (*transform)(const Staged*, double*);
    const Element* input;
    double* output;
    BlockArray array; // strides filled in
    std::size_t tileRows, tilesPerPage;
    bool streaming; // see streamingBytes; only where every column starts 16-byte aligned
};

// Tiles are transformed a run at a time: up to runTiles tiles down one tile
// column, staged in a buffer so that each of the run's eight output columns
// is stored as one stretch of whole cache lines.
constexpr std::size_t tilesPerRun = 8;

template <class Element>
void runTiles(const Job<Element>& job, std::size_t first, std::size_t end) {
    if (first == end) return;
    const DefaultFloatingPointMode mode;
    const BlockArray& a = job.array;
    typename Job<Element>::Staged block[64];
    double result[64];
    double run[64 * tilesPerRun]; // column c of the run's tile k at run[64*c + 8*k]
    for (std::size_t tile = first; tile < end;) {
        const std::size_t page = tile / job.tilesPerPage;
        const std::size_t tileColumn = tile % job.tilesPerPage / job.tileRows;
        const std::size_t tileRow = tile % job.tileRows;
        const std::size_t count = std::min({tilesPerRun, job.tileRows - tileRow, end - tile});
        const Element* in = job.input + page * a.inputPageStride + 8 * (tileColumn * a.inputLeading + tileRow);
        double* out = job.output + page * a.outputPageStride + 8 * (tileColumn * a.outputLeading + tileRow);
        for (std::size_t k = 0; k < count; ++k) {
            for (int c = 0; c < 8; ++c)
                for (int r = 0; r < 8; ++r) block[r + 8 * c] = in[8 * k + r + a.inputLeading * c];
            job.transform(block, result);
            for (int c = 0; c < 8; ++c) std::memcpy(run + 64 * c + 8 * k, result + 8 * c, 8 * sizeof(double));
        }
        for (int c = 0; c < 8; ++c) storeColumn(out + a.outputLeading * c, run + 64 * c, 8 * count, job.streaming);
        tile += count;
    }
#if BLOCKDCT_TILING_X86
    if (job.streaming) _mm_sfence(); // streamed stores are seen by whoever joins this thread
#endif
}

BlockArray withStrides(BlockArray a) {
    if (a.rows % 8 || a.columns % 8)
        throw std::invalid_argument("blockdct: rows and columns must be multiples of 8");
    if (a.inputLeading == 0) a.inputLeading = a.rows;
    if (a.outputLeading == 0) a.outputLeading = a.rows;
    if (a.inputPageStride == 0) a.inputPageStride = a.inputLeading * a.columns;
    if (a.outputPageStride == 0) a.outputPageStride = a.outputLeading * a.columns;
    if (a.inputLeading < a.rows || a.outputLeading < a.rows ||
        (a.pages > 1 && (a.inputPageStride < a.inputLeading * a.columns ||
                         a.outputPageStride < a.outputLeading * a.columns)))
        throw std::invalid_argument("blockdct: a stride is smaller than the shape it steps over");
    return a;
}

template <class Element>
void run(Direction direction, const Element* input, double* output, const BlockArray& shape, unsigned threads) {
    using Staged = typename Job<Element>::Staged;
    const BlockArray a = withStrides(shape);
    const std::size_t tiles = a.rows / 8 * (a.columns / 8) * a.pages;
    if (tiles == 0) return;
    void (*transform)(const Staged*, double*) = pathTransform<Staged>(direction);
    const bool aligned = reinterpret_cast<std::uintptr_t>(output) % 16 == 0 && a.outputLeading % 2 == 0 &&
                         a.outputPageStride % 2 == 0;
    const bool streaming = aligned && tiles * 64 * sizeof(double) >= streamingBytes;
    const Job<Element> job{transform, input, output, a, a.rows / 8, a.rows / 8 * (a.columns / 8), streaming};

    const unsigned n = threadsFor(tiles, threads);
    const std::function<void(unsigned)> part = [&](unsigned i) {
        runTiles(job, partStart(tiles, n, i), partStart(tiles, n, i + 1));
    };
    runParts(n, part);
}

} // namespace

void transformBlocks(Direction direction, const void* input, ElementType type, double* output,
                     const BlockArray& array, unsigned threads) {
    switch (type) {
    case ElementType::float64: return run(direction, static_cast<const double*>(input), output, array, threads);
    case ElementType::float32: return run(direction, static_cast<const float*>(input), output, array, threads);
    case ElementType::uint8:
    case ElementType::logical: return run(direction, static_cast<const std::uint8_t*>(input), output, array, threads);
    case ElementType::int8: return run(direction, static_cast<const std::int8_t*>(input), output, array, threads);
    case ElementType::uint16: return run(direction, static_cast<const std::uint16_t*>(input), output, array, threads);
    case ElementType::int16: return run(direction, static_cast<const std::int16_t*>(input), output, array, threads);
    case ElementType::uint32: return run(direction, static_cast<const std::uint32_t*>(input), output, array, threads);
    case ElementType::int32: return run(direction, static_cast<const std::int32_t*>(input), output, array, threads);
    }
    throw std::invalid_argument("blockdct: unknown element type");
}

void forwardDctBlocks(const double* in, double* out, const BlockArray& a, unsigned t) { run(Direction::forward, in, out, a, t); }
void forwardDctBlocks(const float* in, double* out, const BlockArray& a, unsigned t) { run(Direction::forward, in, out, a, t); }
void forwardDctBlocks(const std::uint8_t* in, double* out, const BlockArray& a, unsigned t) { run(Direction::forward, in, out, a, t); }
void forwardDctBlocks(const std::int8_t* in, double* out, const BlockArray& a, unsigned t) { run(Direction::forward, in, out, a, t); }
void forwardDctBlocks(const std::uint16_t* in, double* out, const BlockArray& a, unsigned t) { run(Direction::forward, in, out, a, t); }
void forwardDctBlocks(const std::int16_t* in, double* out, const BlockArray& a, unsigned t) { run(Direction::forward, in, out, a, t); }
void forwardDctBlocks(const std::uint32_t* in, double* out, const BlockArray& a, unsigned t) { run(Direction::forward, in, out, a, t); }
void forwardDctBlocks(const std::int32_t* in, double* out, const BlockArray& a, unsigned t) { run(Direction::forward, in, out, a, t); }
void inverseDctBlocks(const double* in, double* out, const BlockArray& a, unsigned t) { run(Direction::inverse, in, out, a, t); }
void inverseDctBlocks(const float* in, double* out, const BlockArray& a, unsigned t) { run(Direction::inverse, in, out, a, t); }
void inverseDctBlocks(const std::uint8_t* in, double* out, const BlockArray& a, unsigned t) { run(Direction::inverse, in, out, a, t); }
void inverseDctBlocks(const std::int8_t* in, double* out, const BlockArray& a, unsigned t) { run(Direction::inverse, in, out, a, t); }
void inverseDctBlocks(const std::uint16_t* in, double* out, const BlockArray& a, unsigned t) { run(Direction::inverse, in, out, a, t); }
void inverseDctBlocks(const std::int16_t* in, double* out, const BlockArray& a, unsigned t) { run(Direction::inverse, in, out, a, t); }
void inverseDctBlocks(const std::uint32_t* in, double* out, const BlockArray& a, unsigned t) { run(Direction::inverse, in, out, a, t); }
void inverseDctBlocks(const std::int32_t* in, double* out, const BlockArray& a, unsigned t) { run(Direction::inverse, in, out, a, t); }
// A logical array's elements are single bytes holding 0 or 1.
static_assert(sizeof(bool) == 1, "logical elements are bytes");
void forwardDctBlocks(const bool* in, double* out, const BlockArray& a, unsigned t) {
    run(Direction::forward, reinterpret_cast<const std::uint8_t*>(in), out, a, t);
}
void inverseDctBlocks(const bool* in, double* out, const BlockArray& a, unsigned t) {
    run(Direction::inverse, reinterpret_cast<const std::uint8_t*>(in), out, a, t);
}

} // namespace blockdct
