// The tiles of an array are numbered page by page, within a page tile column
// by tile column, and within a column from the top (for a row-major output
// tile row by tile row, and within a row from the left; where input and
// output lie across each other, in squares of 8 x 8 tiles); each thread takes one
// contiguous range of these numbers. A range covers whole stretches of the
// output's memory, so each thread is the first to write its part of a fresh
// output, and no two threads write the same cache line except where their
// ranges meet.
#include "block_array.hpp"

#include "floating_point_mode.hpp"
#include "path_table.hpp"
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

// The dispatched path's forms that read a tile of doubles or of bytes in any
// layout and write its columns at any stride. A plug-in may run in a process
// that flushes subnormals to zero, which would change the conversion of
// subnormal singles and every sum the core forms: a thread holds the default
// floating-point mode for all its tiles, and so calls the path directly,
// without the public functions' guard around every tile.
using StridedReals = void (*)(const double*, std::ptrdiff_t, std::ptrdiff_t, double*, std::ptrdiff_t);
using StridedBytes = void (*)(const std::uint8_t*, std::ptrdiff_t, std::ptrdiff_t, double*, std::ptrdiff_t);
struct PathForms {
    StridedReals reals;
    StridedBytes bytes;
};
inline PathForms pathForms(Direction direction) {
    const Transforms& path = dispatchedPath().transforms;
    return direction == Direction::forward ? PathForms{path.forwardStridedReals, path.forwardStridedBytes}
                                           : PathForms{path.inverseStridedReals, path.inverseStridedBytes};
}

// Outputs at least this large are written past the caches: the stores
// stream to memory without first reading each line in (bench/tiling_benchmark
// at 8192 x 8192: about a third less memory traffic), and an output this size
// would not stay cached for the caller anyway.
constexpr std::size_t streamingBytes = std::size_t(16) << 20;

// Writes n doubles of an output line (n even).
inline void storeLine(double* out, const double* column, std::size_t n, bool streaming) {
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

// A logical element: a byte read as 0 or 1 (numpy reads every nonzero byte
// of a bool array, which a view can make, as true).
struct Logical {
    std::uint8_t byte;
};
template <> struct StagedAs<Logical> { using type = std::uint8_t; };
inline std::uint8_t staged(Logical l) { return l.byte != 0; }

// An IEEE binary16 element, by its bits.
struct Half {
    std::uint16_t bits;
};

// Every binary16 value is a double: the same sign and fraction bits, the
// exponent rebased; a subnormal is its fraction times 2^-24, an exact product.
inline double staged(Half h) {
    const std::uint64_t sign = std::uint64_t(h.bits >> 15) << 63;
    const std::uint64_t exponent = (h.bits >> 10) & 31, fraction = h.bits & 1023;
    std::uint64_t bits;
    if (exponent == 0) {
        const double magnitude = static_cast<double>(fraction) * 0x1p-24;
        std::memcpy(&bits, &magnitude, sizeof bits);
        bits |= sign;
    } else {
        bits = sign | (exponent == 31 ? 0x7FFull : exponent + 1008) << 52 | fraction << 42;
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
template <class Element> Element staged(Element e) { return e; }

// How a run's outputs are stored: as whole output columns (rows contiguous,
// the hosts' column-major arrays), as whole output rows (columns contiguous,
// row-major arrays; the run then goes along a tile row), or, for any other
// layout, element by element.
enum class Lines { columns, rows, elements };

template <class Element>
struct Job {
    using Staged = typename StagedAs<Element>::type;
    PathForms transform;
    const Element* input;
    double* output;
    ElementStrides in, out;
    std::size_t tileRows, tileColumns;
    Lines lines;
    // Where the input's contiguous direction is not the run's (a row-major
    // output of a column-major input, or the reverse), runs along one line
    // of tiles would read every tile's lines from pages far apart; runs are
    // taken square by square instead, so that each square's input and output
    // lines are read and written whole.
    bool inSquares;
    bool streaming; // see streamingBytes; only where every line starts 16-byte aligned
};

// Tiles are transformed a run at a time: up to runTiles tiles down one tile
// column (along one tile row for row-major outputs), staged in a buffer so
// that each of the run's eight output lines is stored as one stretch of
// whole cache lines. Into a column-major output that is not streamed, tiles
// skip the buffer: the core writes each tile's columns where they go.
constexpr std::size_t tilesPerRun = 8;

template <class Element, class Staged>
inline void gatherTile(const Element* in, const ElementStrides& s, Staged* block) {
    if (s.row == 1) {
        for (int c = 0; c < 8; ++c)
            for (int r = 0; r < 8; ++r) block[r + 8 * c] = staged(in[r + s.column * c]);
    } else if (s.column == 1) {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) block[r + 8 * c] = staged(in[s.row * r + c]);
    } else {
        for (int c = 0; c < 8; ++c)
            for (int r = 0; r < 8; ++r) block[r + 8 * c] = staged(in[s.row * r + s.column * c]);
    }
}

inline std::ptrdiff_t tileOffset(const ElementStrides& s, std::size_t page, std::size_t tileRow,
                                 std::size_t tileColumn) {
    return static_cast<std::ptrdiff_t>(page) * s.page +
           8 * (static_cast<std::ptrdiff_t>(tileRow) * s.row + static_cast<std::ptrdiff_t>(tileColumn) * s.column);
}

// The two usual layouts, both sides column-major (the hosts' arrays) or both
// row-major (numpy's), are known here at compile time, so that their loops
// have constant strides within a tile.
enum class Layout { columnMajor, rowMajor, other };

template <class Element, Layout layout>
void runTilesOf(const Job<Element>& job, std::size_t first, std::size_t end) {
    const DefaultFloatingPointMode mode;
    constexpr bool columnMajor = layout == Layout::columnMajor, rowMajor = layout == Layout::rowMajor;
    const ElementStrides is = columnMajor ? ElementStrides{1, job.in.column, job.in.page}
                              : rowMajor  ? ElementStrides{job.in.row, 1, job.in.page}
                                          : job.in;
    const ElementStrides os = columnMajor ? ElementStrides{1, job.out.column, job.out.page}
                              : rowMajor  ? ElementStrides{job.out.row, 1, job.out.page}
                                          : job.out;
    const Lines lines = columnMajor ? Lines::columns : rowMajor ? Lines::rows : job.lines;
    const bool alongRows = lines == Lines::rows;
    const std::size_t runLength = alongRows ? job.tileColumns : job.tileRows; // tiles a run can take
    const std::size_t acrossLength = alongRows ? job.tileRows : job.tileColumns;
    const std::size_t tilesPerPage = job.tileRows * job.tileColumns;
    const std::ptrdiff_t inStep = 8 * (alongRows ? is.column : is.row); // from one tile of a run to the next
    const std::ptrdiff_t outStep = 8 * (alongRows ? os.column : os.row);
    const std::ptrdiff_t lineStride = alongRows ? os.row : os.column;
    // Into a column-major output that is not streamed, tiles are written
    // where they go, with no buffer between.
    const bool direct = lines == Lines::columns && !job.streaming;
    using Staged = typename Job<Element>::Staged;
    Staged block[64];
    double result[64];
    double run[64 * tilesPerRun]; // line l of the run's tile k at run[64*l + 8*k]
    for (std::size_t tile = first; tile < end;) {
        const std::size_t page = tile / tilesPerPage, inPage = tile % tilesPerPage;
        std::size_t along = inPage % runLength, across = inPage / runLength, room = runLength - along;
        if (layout == Layout::other && job.inSquares) {
            // Squares of up to 8 x 8 tiles, each a run after run across it;
            // within a band of 8 runs' rows, square after square along it.
            const std::size_t band = inPage / (8 * runLength), inBand = inPage % (8 * runLength);
            const std::size_t height = std::min<std::size_t>(8, acrossLength - 8 * band);
            const std::size_t square = inBand / (8 * height), inSquare = inBand % (8 * height);
            const std::size_t width = std::min<std::size_t>(8, runLength - 8 * square);
            across = 8 * band + inSquare / width;
            along = 8 * square + inSquare % width;
            room = 8 * square + width - along;
        }
        const std::size_t tileRow = alongRows ? across : along, tileColumn = alongRows ? along : across;
        const std::size_t count = std::min({tilesPerRun, room, end - tile});
        const Element* in = job.input + tileOffset(is, page, tileRow, tileColumn);
        double* out = job.output + tileOffset(os, page, tileRow, tileColumn);
        for (std::size_t k = 0; k < count; ++k) {
            const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(k);
            // Doubles and bytes are read where they lie, anything else staged
            // first.
            const Staged* x = block;
            std::ptrdiff_t xRow = 1, xColumn = 8;
            if constexpr (std::is_same_v<Element, Staged>)
                x = in + step * inStep, xRow = is.row, xColumn = is.column;
            else
                gatherTile(in + step * inStep, is, block);
            // Columns go straight to the output or the run, rows and elements
            // through one tile's result.
            double* y = direct ? out + step * outStep : lines == Lines::columns ? run + 8 * k : result;
            const std::ptrdiff_t yColumn = direct ? os.column : lines == Lines::columns ? 64 : 8;
            if constexpr (std::is_same_v<Staged, double>)
                job.transform.reals(x, xRow, xColumn, y, yColumn);
            else
                job.transform.bytes(x, xRow, xColumn, y, yColumn);
            switch (lines) {
            case Lines::columns: break;
            case Lines::rows:
                for (int r = 0; r < 8; ++r)
                    for (int c = 0; c < 8; ++c) run[64 * r + 8 * k + c] = result[r + 8 * c];
                break;
            case Lines::elements: {
                double* o = out + step * outStep;
                for (int c = 0; c < 8; ++c)
                    for (int r = 0; r < 8; ++r) o[os.row * r + os.column * c] = result[r + 8 * c];
                break;
            }
            }
        }
        if (!direct && lines != Lines::elements)
            for (int l = 0; l < 8; ++l) storeLine(out + lineStride * l, run + 64 * l, 8 * count, job.streaming);
        tile += count;
    }
#if BLOCKDCT_TILING_X86
    if (job.streaming) _mm_sfence(); // streamed stores are seen by whoever joins this thread
#endif
}

template <class Element>
void runTiles(const Job<Element>& job, std::size_t first, std::size_t end) {
    if (first == end) return;
    if (job.in.row == 1 && job.lines == Lines::columns)
        runTilesOf<Element, Layout::columnMajor>(job, first, end);
    else if (job.in.column == 1 && job.lines == Lines::rows)
        runTilesOf<Element, Layout::rowMajor>(job, first, end);
    else
        runTilesOf<Element, Layout::other>(job, first, end);
}

// No two elements of a side may be one: the strides, smallest first, each
// step over all that the smaller ones span.
bool elementsDisjoint(const ElementStrides& s, const BlockArray& a) {
    struct Axis { std::size_t stride, length; };
    Axis axes[3] = {{static_cast<std::size_t>(s.row < 0 ? -s.row : s.row), a.rows},
                    {static_cast<std::size_t>(s.column < 0 ? -s.column : s.column), a.columns},
                    {static_cast<std::size_t>(s.page < 0 ? -s.page : s.page), a.pages}};
    std::sort(std::begin(axes), std::end(axes), [](const Axis& x, const Axis& y) { return x.stride < y.stride; });
    std::size_t spanned = 1;
    for (const Axis& axis : axes) {
        if (axis.length <= 1) continue;
        if (axis.stride < spanned) return false;
        spanned = axis.stride * axis.length;
    }
    return true;
}

// A side given by leading dimension and page stride (0: packed), as strides.
ElementStrides columnMajorStrides(std::size_t leading, std::size_t pageStride, const BlockArray& a) {
    if (leading == 0) leading = a.rows;
    if (pageStride == 0) pageStride = leading * a.columns;
    if (leading < a.rows || (a.pages > 1 && pageStride < leading * a.columns))
        throw std::invalid_argument("blockdct: a stride is smaller than the shape it steps over");
    return {1, static_cast<std::ptrdiff_t>(leading), static_cast<std::ptrdiff_t>(pageStride)};
}

// The array with both sides' element strides filled in.
BlockArray withStrides(BlockArray a) {
    if (a.rows % 8 || a.columns % 8)
        throw std::invalid_argument("blockdct: rows and columns must be multiples of 8");
    if (!a.inputStrided) a.inputStrides = columnMajorStrides(a.inputLeading, a.inputPageStride, a);
    if (!a.outputStrided)
        a.outputStrides = columnMajorStrides(a.outputLeading, a.outputPageStride, a);
    else if (a.rows && a.columns && a.pages && !elementsDisjoint(a.outputStrides, a))
        throw std::invalid_argument("blockdct: the output's strides make elements overlap");
    a.inputStrided = a.outputStrided = true;
    return a;
}

template <class Element>
void run(Direction direction, const Element* input, double* output, const BlockArray& shape, unsigned threads) {
    const BlockArray a = withStrides(shape);
    const std::size_t tiles = a.rows / 8 * (a.columns / 8) * a.pages;
    if (tiles == 0) return;
    const ElementStrides& os = a.outputStrides;
    const Lines lines = os.row == 1 ? Lines::columns : os.column == 1 ? Lines::rows : Lines::elements;
    const std::ptrdiff_t lineStride = lines == Lines::rows ? os.row : os.column;
    const bool aligned = reinterpret_cast<std::uintptr_t>(output) % 16 == 0 && lineStride % 2 == 0 &&
                         (a.pages == 1 || os.page % 2 == 0);
    const bool streaming = lines != Lines::elements && aligned && tiles * 64 * sizeof(double) >= streamingBytes;
    const ElementStrides& is = a.inputStrides;
    const bool inSquares = !(lines == Lines::columns && is.row == 1) && !(lines == Lines::rows && is.column == 1);
    const Job<Element> job{pathForms(direction), input, output, is, os, a.rows / 8, a.columns / 8,
                           lines, inSquares, streaming};

    const unsigned n = threadsFor(tiles, threads);
    const std::function<void(unsigned)> part = [&](unsigned i) {
        runTiles(job, partStart(tiles, n, i), partStart(tiles, n, i + 1));
    };
    runOnThreads(n, part);
}

// The type-erased entry's elements as the C++ type of the same size.
template <ElementType type, class Element>
void runAs(Direction direction, const void* input, double* output, const BlockArray& array, unsigned threads) {
    static_assert(namesOf(type).bytes == sizeof(Element), "elementTypes gives this type another size");
    run(direction, static_cast<const Element*>(input), output, array, threads);
}

} // namespace

void transformBlocks(Direction direction, const void* input, ElementType type, double* output,
                     const BlockArray& array, unsigned threads) {
    switch (type) {
    case ElementType::float64: return runAs<ElementType::float64, double>(direction, input, output, array, threads);
    case ElementType::float32: return runAs<ElementType::float32, float>(direction, input, output, array, threads);
    case ElementType::uint8: return runAs<ElementType::uint8, std::uint8_t>(direction, input, output, array, threads);
    case ElementType::logical: return runAs<ElementType::logical, Logical>(direction, input, output, array, threads);
    case ElementType::int8: return runAs<ElementType::int8, std::int8_t>(direction, input, output, array, threads);
    case ElementType::uint16: return runAs<ElementType::uint16, std::uint16_t>(direction, input, output, array, threads);
    case ElementType::int16: return runAs<ElementType::int16, std::int16_t>(direction, input, output, array, threads);
    case ElementType::uint32: return runAs<ElementType::uint32, std::uint32_t>(direction, input, output, array, threads);
    case ElementType::int32: return runAs<ElementType::int32, std::int32_t>(direction, input, output, array, threads);
    case ElementType::float16: return runAs<ElementType::float16, Half>(direction, input, output, array, threads);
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
static_assert(sizeof(bool) == 1, "logical elements are bytes");
void forwardDctBlocks(const bool* in, double* out, const BlockArray& a, unsigned t) {
    run(Direction::forward, reinterpret_cast<const Logical*>(in), out, a, t);
}
void inverseDctBlocks(const bool* in, double* out, const BlockArray& a, unsigned t) {
    run(Direction::inverse, reinterpret_cast<const Logical*>(in), out, a, t);
}

} // namespace blockdct
