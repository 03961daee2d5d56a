// The tiles of an array are numbered page by page, within a page tile column
// by tile column, and within a column from the top (for a row-major output
// tile row by tile row, and within a row from the left; where input and
// output lie across each other, in squares of 8 x 8 tiles); each thread takes one
// contiguous range of these numbers. A range covers whole stretches of the
// output's memory, so each thread is the first to write its part of a fresh
// output, and no two threads write the same cache line except where their
// ranges meet.
#include "block_array.hpp"

#include "arithmetic_guards.hpp"
#include "floating_point_mode.hpp"
#include "path_table.hpp"
#include "worker_pool.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <emmintrin.h>
#define BLOCKDCT_TILING_X86 1
#endif

namespace blockdct {
namespace {

// The dispatched path's forms that read a tile of doubles or of bytes in any
// layout and write its columns, or its rows, at any stride. A plug-in may run
// in a process that flushes subnormals to zero, which would change the
// conversion of subnormal singles and every sum the core forms: a thread
// holds the default floating-point mode for all its tiles, and so calls the
// path directly, without the public functions' guard around every tile.
inline StridedForms stridedFormsFor(Direction direction, bool intoRows) {
    const Transforms& path = dispatchedPath().transforms;
    if (direction == Direction::forward) return intoRows ? path.forward.intoRows : path.forward.intoColumns;
    return intoRows ? path.inverse.intoRows : path.inverse.intoColumns;
}

// Outputs at least this large are written past the caches: the stores
// stream to memory without first reading each line in, and an output this
// size would not stay cached for the caller anyway (bench/NOTES.md, "How
// should large outputs be written?").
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
enum class OutputLines { columns, rows, elements };

// A side's strides within a plane, in elements.
struct TileStrides {
    std::ptrdiff_t row, column;
};

// The axes beside the tile axes, of length 2 or more, merged where one steps
// over the next on both sides, in the order of the output's strides, largest
// first: page p of a call is the index these give in that order, the last
// varying fastest.
struct PageAxes {
    int count = 0;
    std::size_t length[maxAxes];
    std::ptrdiff_t in[maxAxes], out[maxAxes];

    // Where page p starts on each side, from element (0, 0, ...).
    void offsets(std::size_t p, std::ptrdiff_t& inOffset, std::ptrdiff_t& outOffset) const {
        inOffset = outOffset = 0;
        for (int k = count; k-- > 0;) {
            const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(p % length[k]);
            p /= length[k];
            inOffset += i * in[k], outOffset += i * out[k];
        }
    }
};

template <class Element>
struct Job {
    using Staged = typename StagedAs<Element>::type;
    StridedForms transform; // into rows where lines is rows
    const Element* input;
    double* output;
    TileStrides inTile, outTile; // a side's strides within a plane
    const PageAxes* pages;
    std::size_t tileRows, tileColumns;
    OutputLines lines;
    // Where the input's contiguous direction is not the run's (a row-major
    // output of a column-major input, or the reverse), runs along one line
    // of tiles would read every tile's lines from pages far apart; runs are
    // taken square by square instead, so that each square's input and output
    // lines are read and written whole.
    bool inSquares;
    bool streaming; // see streamingBytes; only where every line starts 16-byte aligned
};

// Tiles are transformed a run at a time: up to tilesPerRun tiles down one tile
// column (along one tile row for row-major outputs). Into an output that is
// streamed, the core writes the run's tiles into a buffer, so that each of
// its eight output lines is stored as one stretch of whole cache lines;
// otherwise the core writes each tile's columns, or rows, where they go.
constexpr std::size_t tilesPerRun = 8;

template <class Element, class Staged>
inline void gatherTile(const Element* in, const TileStrides& s, Staged* block) {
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

inline std::ptrdiff_t tileOffset(const TileStrides& s, std::size_t tileRow, std::size_t tileColumn) {
    return 8 * (static_cast<std::ptrdiff_t>(tileRow) * s.row + static_cast<std::ptrdiff_t>(tileColumn) * s.column);
}

// The two usual layouts, both sides column-major (the hosts' arrays) or both
// row-major (numpy's), are known here at compile time, so that their loops
// have constant strides within a tile.
enum class Layout { columnMajor, rowMajor, other };

// What every run of a job shares: the strides within a tile on each side
// (constants for the usual layouts), how the outputs are stored, and the
// steps from one tile of a run to the next.
template <class Element, Layout layout>
struct RunForm {
    static constexpr bool columnMajor = layout == Layout::columnMajor, rowMajor = layout == Layout::rowMajor;
    TileStrides inTile, outTile;
    OutputLines lines;
    bool alongRows;
    // Lines that are not streamed are written where they go, with no buffer
    // between.
    bool direct;
    std::ptrdiff_t inStep, outStep; // from one tile of a run to the next
    std::ptrdiff_t lineStride;      // from one output line of a tile to the next

    explicit RunForm(const Job<Element>& job)
        : inTile(columnMajor ? TileStrides{1, job.inTile.column} : rowMajor ? TileStrides{job.inTile.row, 1} : job.inTile),
          outTile(columnMajor ? TileStrides{1, job.outTile.column} : rowMajor ? TileStrides{job.outTile.row, 1} : job.outTile),
          lines(columnMajor ? OutputLines::columns : rowMajor ? OutputLines::rows : job.lines),
          alongRows(lines == OutputLines::rows), direct(lines != OutputLines::elements && !job.streaming),
          inStep(8 * (alongRows ? inTile.column : inTile.row)), outStep(8 * (alongRows ? outTile.column : outTile.row)),
          lineStride(alongRows ? outTile.row : outTile.column) {}
};

// One run: count tiles, the first at in and out, the others a step apart.
// Inlined into the walk, where the usual layouts' strides are constants.
template <class Element, Layout layout>
BLOCKDCT_INLINE void transformRun(const Job<Element>& job, const RunForm<Element, layout>& form, const Element* in,
                         double* out, std::size_t count) {
    using Staged = typename Job<Element>::Staged;
    Staged block[64];
    double result[64];
    double run[64 * tilesPerRun]; // line l of the run's tile k at run[64*l + 8*k]
    const bool elements = form.lines == OutputLines::elements;
    for (std::size_t k = 0; k < count; ++k) {
        const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(k);
        // Doubles and bytes are read where they lie, anything else staged
        // first.
        const Staged* x = block;
        std::ptrdiff_t xRow = 1, xColumn = 8;
        if constexpr (std::is_same_v<Element, Staged>)
            x = in + step * form.inStep, xRow = form.inTile.row, xColumn = form.inTile.column;
        else
            gatherTile(in + step * form.inStep, form.inTile, block);
        // Lines go straight to the output or the run, elements through
        // one tile's result.
        double* y = form.direct ? out + step * form.outStep : elements ? result : run + 8 * k;
        const std::ptrdiff_t yLine = form.direct ? form.lineStride : elements ? 8 : 64;
        if constexpr (std::is_same_v<Staged, double>)
            job.transform.reals(x, xRow, xColumn, y, yLine);
        else
            job.transform.bytes(x, xRow, xColumn, y, yLine);
        if (elements) {
            double* o = out + step * form.outStep;
            for (int c = 0; c < 8; ++c)
                for (int r = 0; r < 8; ++r) o[form.outTile.row * r + form.outTile.column * c] = result[r + 8 * c];
        }
    }
    if (!form.direct && !elements)
        for (int l = 0; l < 8; ++l) storeLine(out + form.lineStride * l, run + 64 * l, 8 * count, job.streaming);
}

// Tiles first to end in the order of their numbers, a run at a time: a run
// ends at the end of its line of tiles (of its square's part of the line),
// after tilesPerRun tiles, or at end.
template <class Element, Layout layout>
void walkTiles(const Job<Element>& job, std::size_t first, std::size_t end) {
    const DefaultFloatingPointMode mode;
    const RunForm<Element, layout> form(job);
    const std::size_t lineLength = form.alongRows ? job.tileColumns : job.tileRows; // tiles a run can take
    const std::size_t lineCount = form.alongRows ? job.tileRows : job.tileColumns;
    const std::size_t tilesPerPage = job.tileRows * job.tileColumns;
    std::size_t page = first / tilesPerPage;
    std::ptrdiff_t inPageOffset, outPageOffset;
    job.pages->offsets(page, inPageOffset, outPageOffset);
    for (std::size_t tile = first; tile < end;) {
        if (tile / tilesPerPage != page) job.pages->offsets(page = tile / tilesPerPage, inPageOffset, outPageOffset);
        const std::size_t inPage = tile % tilesPerPage;
        std::size_t along = inPage % lineLength, across = inPage / lineLength, tilesLeftInLine = lineLength - along;
        if (layout == Layout::other && job.inSquares) {
            // Squares of up to 8 x 8 tiles, each a run after run across it;
            // within a band of 8 runs' rows, square after square along it.
            const std::size_t band = inPage / (8 * lineLength), inBand = inPage % (8 * lineLength);
            const std::size_t height = std::min<std::size_t>(8, lineCount - 8 * band);
            const std::size_t square = inBand / (8 * height), inSquare = inBand % (8 * height);
            const std::size_t width = std::min<std::size_t>(8, lineLength - 8 * square);
            across = 8 * band + inSquare / width;
            along = 8 * square + inSquare % width;
            tilesLeftInLine = 8 * square + width - along;
        }
        const std::size_t tileRow = form.alongRows ? across : along, tileColumn = form.alongRows ? along : across;
        const std::size_t count = std::min({tilesPerRun, tilesLeftInLine, end - tile});
        transformRun(job, form, job.input + inPageOffset + tileOffset(form.inTile, tileRow, tileColumn),
                     job.output + outPageOffset + tileOffset(form.outTile, tileRow, tileColumn), count);
        tile += count;
    }
#if BLOCKDCT_TILING_X86
    if (job.streaming) _mm_sfence(); // streamed stores are seen by whoever joins this thread
#endif
}

// Tiles first to end, by the walk compiled for their layout.
template <class Element>
void transformTiles(const Job<Element>& job, std::size_t first, std::size_t end) {
    if (first == end) return;
    if (job.inTile.row == 1 && job.lines == OutputLines::columns)
        walkTiles<Element, Layout::columnMajor>(job, first, end);
    else if (job.inTile.column == 1 && job.lines == OutputLines::rows)
        walkTiles<Element, Layout::rowMajor>(job, first, end);
    else
        walkTiles<Element, Layout::other>(job, first, end);
}

// One axis of a side as its memory sees it: the size of its stride, and its
// length.
struct MemoryAxis {
    std::size_t stride, length;
};

std::size_t magnitude(std::ptrdiff_t stride) {
    return stride < 0 ? 0 - static_cast<std::size_t>(stride) : static_cast<std::size_t>(stride);
}

// Apart for certain: the strides, smallest first, each step over all that
// the smaller ones span (how the hosts' and numpy's own arrays are laid out).
bool plainlyApart(const MemoryAxis* axes, int n) {
    std::size_t spanned = 1;
    for (int k = n; k-- > 0;) {
        if (axes[k].stride < spanned || axes[k].stride > SIZE_MAX / axes[k].length) return false;
        spanned = axes[k].stride * axes[k].length;
    }
    return true;
}

// A step d (d_k from -(length_k - 1) to length_k - 1, not all 0) with
// sum d_k * stride_k = 0 takes one element to another: sought depth first,
// the largest stride first, d_k keeping the sum within what the axes after
// it can still take back (reach) and a multiple of their strides' gcd. A step
// and its negative are the same pair, so the first nonzero d_k is positive.
// The search is bounded: 1 found, 0 none, -1 given up.
struct CoincidenceSearch {
    const MemoryAxis* axes;
    int n;
    std::ptrdiff_t reach[maxAxes + 1], gcd[maxAxes + 1];
    long work = 100000;

    // Whether a step whose first k entries sum to sum can be completed.
    int completes(int k, std::ptrdiff_t sum, bool moved) {
        if (--work < 0) return -1;
        if (k == n) return moved && sum == 0;
        const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(axes[k].stride);
        const std::ptrdiff_t length = static_cast<std::ptrdiff_t>(axes[k].length);
        const std::ptrdiff_t rest = reach[k + 1]; // what the axes after k can take back
        const std::ptrdiff_t low = std::max(moved ? 1 - length : 0, -floorDiv(rest + sum, stride));
        const std::ptrdiff_t high = std::min(length - 1, floorDiv(rest - sum, stride));
        for (std::ptrdiff_t d = low; d <= high; ++d) {
            const std::ptrdiff_t next = sum + d * stride;
            if (k + 1 < n && next % gcd[k + 1] != 0) continue;
            if (const int found = completes(k + 1, next, moved || d != 0)) return found;
        }
        return 0;
    }

    static std::ptrdiff_t floorDiv(std::ptrdiff_t a, std::ptrdiff_t b) { return a / b - (a % b < 0); }
};

enum class Apart { yes, no, unknown };

// Whether the elements of n axes of length 2 or more (at most maxAxes) are
// apart: a zero stride, or a step the search finds, makes two one. Inlined
// into each of its two callers, so that each judgement is one function.
BLOCKDCT_INLINE Apart elementsApart(MemoryAxis* axes, int n) {
    std::sort(axes, axes + n, [](const MemoryAxis& x, const MemoryAxis& y) { return x.stride > y.stride; });
    if (plainlyApart(axes, n)) return Apart::yes;
    if (n > 0 && axes[n - 1].stride == 0) return Apart::no;
    CoincidenceSearch search{axes, n, {}, {}};
    constexpr std::size_t limit = PTRDIFF_MAX / 4; // keeps every sum the search forms from overflowing
    search.reach[n] = search.gcd[n] = 0;
    for (int k = n; k-- > 0;) {
        if (axes[k].stride > limit / (axes[k].length - 1)) return Apart::unknown;
        search.reach[k] = search.reach[k + 1] + static_cast<std::ptrdiff_t>(axes[k].stride * (axes[k].length - 1));
        if (static_cast<std::size_t>(search.reach[k]) > limit) return Apart::unknown;
        search.gcd[k] = std::gcd(search.gcd[k + 1], static_cast<std::ptrdiff_t>(axes[k].stride));
    }
    switch (search.completes(0, 0, false)) {
    case 0: return Apart::yes;
    case 1: return Apart::no;
    default: return Apart::unknown;
    }
}

// Whether the output's elements are apart; an empty output has none. Kept
// out of transformBlocks, whose code every call runs through: for the usual
// layouts the judgement ends at its first test, and its code stays apart.
BLOCKDCT_NOINLINE Apart outputApart(const BlockArray& a) {
    MemoryAxis axes[maxAxes];
    int n = 0;
    for (int k = 0; k < a.axisCount; ++k) {
        if (a.axes[k].length == 0) return Apart::yes;
        if (a.axes[k].length > 1) axes[n++] = {magnitude(a.axes[k].outputStride), a.axes[k].length};
    }
    return elementsApart(axes, n);
}

void checkAxes(const BlockArray& a) {
    if (a.axisCount < 2 || a.axisCount > maxAxes || a.rowAxis < 0 || a.rowAxis >= a.axisCount || a.columnAxis < 0 ||
        a.columnAxis >= a.axisCount || a.rowAxis == a.columnAxis)
        throw std::invalid_argument("blockdct: the tile axes must be two different axes of the array");
    if (a.axes[a.rowAxis].length % 8 || a.axes[a.columnAxis].length % 8)
        throw std::invalid_argument("blockdct: rows and columns must be multiples of 8");
}

// The bytes a side's elements reach: [low, high).
void extent(const BlockArray& a, const void* first, std::ptrdiff_t Axis::*stride, std::size_t bytes,
            std::uintptr_t& low, std::uintptr_t& high) {
    low = high = reinterpret_cast<std::uintptr_t>(first);
    for (int k = 0; k < a.axisCount; ++k) {
        const Axis& axis = a.axes[k];
        const std::ptrdiff_t reach = axis.*stride * static_cast<std::ptrdiff_t>(axis.length - 1) * static_cast<std::ptrdiff_t>(bytes);
        (reach < 0 ? low : high) += static_cast<std::uintptr_t>(reach);
    }
    high += bytes;
}

// Whether the input is read, tile by tile, before each tile's output is
// written over it: true where they share no memory or are the same
// elements in the same layout.
bool inputStaysUnwritten(const void* input, ElementType type, const double* output, const BlockArray& a) {
    std::uintptr_t inLow, inHigh, outLow, outHigh;
    extent(a, input, &Axis::inputStride, namesOf(type).bytes, inLow, inHigh);
    extent(a, output, &Axis::outputStride, sizeof(double), outLow, outHigh);
    if (inHigh <= outLow || outHigh <= inLow) return true;
    if (input != output || type != ElementType::float64) return false;
    for (int k = 0; k < a.axisCount; ++k)
        if (a.axes[k].length > 1 && a.axes[k].inputStride != a.axes[k].outputStride) return false;
    return true;
}

// Copies a whole output of doubles from one output layout (from's) into
// another of the same lengths (to's).
void copyOutput(const BlockArray& from, const double* source, const BlockArray& to, double* target) {
    std::size_t index[maxAxes] = {};
    for (;;) {
        std::ptrdiff_t f = 0, t = 0;
        for (int k = 0; k < from.axisCount; ++k) {
            const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(index[k]);
            f += i * from.axes[k].outputStride, t += i * to.axes[k].outputStride;
        }
        for (std::size_t i = 0; i < from.axes[0].length; ++i)
            target[t + static_cast<std::ptrdiff_t>(i) * to.axes[0].outputStride] =
                source[f + static_cast<std::ptrdiff_t>(i) * from.axes[0].outputStride];
        int k = 1;
        while (k < from.axisCount && ++index[k] == from.axes[k].length) index[k++] = 0;
        if (k == from.axisCount) return;
    }
}

template <class Element>
void transformArray(Direction direction, const Element* input, double* output, const BlockArray& a, unsigned threads) {
    const std::size_t rows = a.axes[a.rowAxis].length, columns = a.axes[a.columnAxis].length;
    PageAxes pages;
    std::size_t pageCount = 1;
    {
        // Other axes, largest output stride first, merged where one steps
        // over the next on both sides.
        int order[maxAxes], n = 0;
        for (int k = 0; k < a.axisCount; ++k)
            if (k != a.rowAxis && k != a.columnAxis && a.axes[k].length != 1) order[n++] = k;
        std::stable_sort(order, order + n, [&](int x, int y) {
            return magnitude(a.axes[x].outputStride) > magnitude(a.axes[y].outputStride);
        });
        for (int i = 0; i < n; ++i) {
            const Axis& axis = a.axes[order[i]];
            const std::ptrdiff_t length = static_cast<std::ptrdiff_t>(axis.length);
            const int last = pages.count - 1;
            if (last >= 0 && pages.in[last] == axis.inputStride * length && pages.out[last] == axis.outputStride * length) {
                pages.length[last] *= axis.length;
                pages.in[last] = axis.inputStride, pages.out[last] = axis.outputStride;
            } else {
                pages.length[pages.count] = axis.length;
                pages.in[pages.count] = axis.inputStride, pages.out[pages.count] = axis.outputStride;
                ++pages.count;
            }
            pageCount *= axis.length;
        }
    }
    const std::size_t tiles = rows / 8 * (columns / 8) * pageCount;
    if (tiles == 0) return;
    const TileStrides inTile{a.axes[a.rowAxis].inputStride, a.axes[a.columnAxis].inputStride};
    const TileStrides outTile{a.axes[a.rowAxis].outputStride, a.axes[a.columnAxis].outputStride};
    const OutputLines lines = outTile.row == 1 ? OutputLines::columns : outTile.column == 1 ? OutputLines::rows : OutputLines::elements;
    bool aligned = reinterpret_cast<std::uintptr_t>(output) % 16 == 0 && (lines == OutputLines::rows ? outTile.row : outTile.column) % 2 == 0;
    for (int k = 0; k < pages.count; ++k) aligned = aligned && pages.out[k] % 2 == 0;
    const bool streaming = lines != OutputLines::elements && aligned && tiles * 64 * sizeof(double) >= streamingBytes;
    const bool inSquares = !(lines == OutputLines::columns && inTile.row == 1) && !(lines == OutputLines::rows && inTile.column == 1);
    const Job<Element> job{stridedFormsFor(direction, lines == OutputLines::rows), input, output, inTile, outTile, &pages, rows / 8, columns / 8,
                           lines, inSquares, streaming};

    const unsigned n = threadsFor(tiles, threads);
    if (n == 1) return transformTiles(job, 0, tiles); // the caller's thread alone: no parts to hand out
    const std::function<void(unsigned)> part = [&](unsigned i) {
        transformTiles(job, partStart(tiles, n, i), partStart(tiles, n, i + 1));
    };
    runOnThreads(n, part);
}

template <ElementType type, class Element>
void runAs(Direction direction, const void* input, double* output, const BlockArray& array, unsigned threads) {
    static_assert(namesOf(type).bytes == sizeof(Element), "elementTypes gives this type another size");
    transformArray(direction, static_cast<const Element*>(input), output, array, threads);
}

// The entry's elements, as the C++ type of the same size (logical as bytes
// read as 0 or 1, float16 by its bits).
void runTyped(Direction direction, const void* input, ElementType type, double* output, const BlockArray& array,
              unsigned threads) {
    withElementType(type, [&](auto tag) {
        using Tag = decltype(tag);
        if constexpr (Tag::type == ElementType::logical) runAs<Tag::type, Logical>(direction, input, output, array, threads);
        else if constexpr (Tag::type == ElementType::float16) runAs<Tag::type, Half>(direction, input, output, array, threads);
        else runAs<Tag::type, typename Tag::Value>(direction, input, output, array, threads);
    });
}

} // namespace

BlockArray columnMajorArray(std::size_t rows, std::size_t columns, std::size_t pages, ColumnMajorSide input,
                            ColumnMajorSide output) {
    // A side's strides along rows, columns and pages.
    auto stridesOf = [&](ColumnMajorSide side) {
        const std::size_t leading = side.leading ? side.leading : rows;
        const std::size_t pageStride = side.pageStride ? side.pageStride : leading * columns;
        if (leading < rows || (pages > 1 && pageStride < leading * columns))
            throw std::invalid_argument("blockdct: a stride is smaller than the shape it steps over");
        return std::array<std::ptrdiff_t, 3>{1, static_cast<std::ptrdiff_t>(leading), static_cast<std::ptrdiff_t>(pageStride)};
    };
    const std::array<std::ptrdiff_t, 3> in = stridesOf(input), out = stridesOf(output);
    const std::size_t lengths[3] = {rows, columns, pages};
    BlockArray a;
    a.axisCount = 3;
    for (int k = 0; k < 3; ++k) a.axes[k] = {lengths[k], in[k], out[k]};
    return a;
}

bool outputElementsCoincide(const BlockArray& array) {
    checkAxes(array);
    return outputApart(array) == Apart::no;
}

// As an output is judged, with each element's bytes as one more axis where
// a stride is not a whole number of elements.
bool elementsOverlap(const ByteLayout& layout) {
    if (layout.axisCount < 0 || layout.axisCount > maxAxes || layout.elementSize == 0)
        throw std::invalid_argument("blockdct: a byte layout has from 0 to maxAxes axes and elements of 1 byte or more");
    MemoryAxis axes[maxAxes];
    int n = 0;
    bool whole = true; // every stride a whole number of elements
    for (int k = 0; k < layout.axisCount; ++k) {
        const ByteAxis& axis = layout.axes[k];
        if (axis.length == 0) return false;
        if (axis.length == 1) continue; // never stepped along
        axes[n++] = {magnitude(axis.stride), axis.length};
        whole = whole && magnitude(axis.stride) % layout.elementSize == 0;
    }
    if (whole) {
        for (int k = 0; k < n; ++k) axes[k].stride /= layout.elementSize;
    } else {
        // maxAxes axes of length 2 or more hold more elements than the
        // address space has bytes for elements of 2 bytes or more.
        if (n == maxAxes) return true;
        axes[n++] = {1, layout.elementSize};
    }
    return elementsApart(axes, n) == Apart::no;
}

void transformBlocks(Direction direction, const void* input, ElementType type, double* output,
                     const BlockArray& array, unsigned threads) {
    checkAxes(array);
    for (int k = 0; k < array.axisCount; ++k)
        if (array.axes[k].length == 0) return;
    const Apart apart = outputApart(array);
    if (apart == Apart::no) throw std::invalid_argument("blockdct: output strides that make two elements one");
    if (apart == Apart::yes && inputStaysUnwritten(input, type, output, array))
        return runTyped(direction, input, type, output, array, threads);
    // Through a temporary, column-major over the array's axes.
    BlockArray packed = array;
    std::size_t elements = 1;
    for (int k = 0; k < array.axisCount; ++k)
        packed.axes[k].outputStride = static_cast<std::ptrdiff_t>(elements), elements *= array.axes[k].length;
    if (elements == 0) return;
    std::vector<double> temporary(elements);
    runTyped(direction, input, type, temporary.data(), packed, threads);
    copyOutput(packed, temporary.data(), array, output);
}

} // namespace blockdct
