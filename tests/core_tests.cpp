// Bit-exact tests of the coefficient table and the two block transforms, on
// every evaluation path this build and CPU can run.
#include "block_transform.hpp"
#include "coefficient_table.hpp"
#include "reference_transform.hpp"
#include "test_support.hpp"
#include "transform_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

const char* const tableBits[8][8] = {
    {"3FD6A09E667F3BCC", "3FD6A09E667F3BCC", "3FD6A09E667F3BCC", "3FD6A09E667F3BCC",
     "3FD6A09E667F3BCC", "3FD6A09E667F3BCC", "3FD6A09E667F3BCC", "3FD6A09E667F3BCC"},
    {"3FDF6297CFF75CB0", "3FDA9B66290EA1A3", "3FD1C73B39AE68C9", "3FB8F8B83C69A60D",
     "BFB8F8B83C69A608", "BFD1C73B39AE68C6", "BFDA9B66290EA1A4", "BFDF6297CFF75CB0"},
    {"3FDD906BCF328D46", "3FC87DE2A6AEA964", "BFC87DE2A6AEA962", "BFDD906BCF328D46",
     "BFDD906BCF328D47", "BFC87DE2A6AEA96D", "3FC87DE2A6AEA967", "3FDD906BCF328D44"},
    {"3FDA9B66290EA1A3", "BFB8F8B83C69A608", "BFDF6297CFF75CB0", "BFD1C73B39AE68C8",
     "3FD1C73B39AE68C5", "3FDF6297CFF75CB2", "3FB8F8B83C69A5FE", "BFDA9B66290EA199"},
    {"3FD6A09E667F3BCD", "BFD6A09E667F3BCC", "BFD6A09E667F3BCE", "3FD6A09E667F3BCB",
     "3FD6A09E667F3BCE", "BFD6A09E667F3BC5", "BFD6A09E667F3BC9", "3FD6A09E667F3BC4"},
    {"3FD1C73B39AE68C9", "BFDF6297CFF75CB0", "3FB8F8B83C69A60C", "3FDA9B66290EA1A6",
     "BFDA9B66290EA1A2", "BFB8F8B83C69A641", "3FDF6297CFF75CAF", "BFD1C73B39AE68C2"},
    {"3FC87DE2A6AEA964", "BFDD906BCF328D47", "3FDD906BCF328D44", "BFC87DE2A6AEA965",
     "BFC87DE2A6AEA971", "3FDD906BCF328D4C", "BFDD906BCF328D49", "3FC87DE2A6AEA924"},
    {"3FB8F8B83C69A60D", "BFD1C73B39AE68C8", "3FDA9B66290EA1A6", "BFDF6297CFF75CB2",
     "3FDF6297CFF75CB0", "BFDA9B66290EA198", "3FD1C73B39AE68DC", "BFB8F8B83C69A598"},
};

TEST(CoefficientTable, EveryEntryHasItsBitPattern) {
    for (int k = 0; k < 8; ++k)
        for (int n = 0; n < 8; ++n)
            EXPECT_EQ(hexOf(dctMatrix[k][n]), tableBits[k][n]) << "C[" << k << "][" << n << "]";
}

// The transforms under test, as one set per evaluation path.
struct Transforms {
    const char* name;
    void (*forwardBytes)(const std::uint8_t*, double*);
    void (*forwardReals)(const double*, double*);
    void (*inverseBytes)(const std::uint8_t*, double*);
    void (*inverseReals)(const double*, double*);
};

void PrintTo(const Transforms& t, std::ostream* os) { *os << t.name; }

const Transforms publicEntryPoints = {"default", forwardDct8x8, forwardDct8x8, inverseDct8x8,
                                      inverseDct8x8};

enum class Dir { forward, inverse };

double coefficient(Dir dir, int a, int b) { return dir == Dir::forward ? dctMatrix[a][b] : dctMatrix[b][a]; }

Block reference(Dir dir, const Block& x) {
    Block y;
    referenceTransform(dir == Dir::inverse, x.data(), y.data());
    return y;
}

// The public functions, then each path forced in turn; a path the CPU cannot run
// has null functions, and its tests are skipped.
std::vector<Transforms> allTransforms() {
    std::vector<Transforms> all = {publicEntryPoints};
    for (TransformPath path : allTransformPaths) {
        const TransformFunctions f = pathFunctions(path);
        all.push_back({pathName(path), f.forwardBytes, f.forwardReals, f.inverseBytes, f.inverseReals});
    }
    return all;
}

class BlockTransform : public ::testing::TestWithParam<Transforms> {
protected:
    void SetUp() override {
        if (!GetParam().forwardReals) GTEST_SKIP() << "path " << GetParam().name << " cannot run on this CPU";
    }

    Block run(Dir dir, const Block& x) const {
        Block y;
        (dir == Dir::forward ? GetParam().forwardReals : GetParam().inverseReals)(x.data(), y.data());
        return y;
    }
    Block runBytes(Dir dir, const ByteBlock& x) const {
        Block y;
        (dir == Dir::forward ? GetParam().forwardBytes : GetParam().inverseBytes)(x.data(), y.data());
        return y;
    }
    // Runs the double overload and, when every element is a byte value, the byte
    // overload too, which must give the same bits.
    Block runBoth(Dir dir, const Block& x) const {
        Block y = run(dir, x);
        bool byteValued = std::all_of(x.begin(), x.end(), [](double v) {
            return v >= 0 && v <= 255 && v == static_cast<int>(v) && !std::signbit(v);
        });
        if (byteValued) {
            Block fromBytes = runBytes(dir, toBytes(x));
            EXPECT_EQ(0, std::memcmp(y.data(), fromBytes.data(), sizeof y)) << "byte and double overloads differ";
        }
        return y;
    }
};

struct Pinned {
    int row, col;
    double value;
};

struct PinnedCase {
    const char* name;
    Dir dir;
    Block input;
    std::vector<Pinned> outputs;
};

// Values that depend on every rounding point and on the order of the sums.
const std::vector<PinnedCase> pinnedCases = {
    {"forward 255", Dir::forward, filled(255),
     {{0, 0, 2039.9999999999998}, {0, 1, 1.1368683772161603e-13}, {1, 0, 1.2058310082691391e-13},
      {1, 1, 3.1554436208840472e-30}, {0, 7, 2.4726887204451486e-12}}},
    {"forward ones", Dir::forward, filled(1.0), {{0, 0, 7.999999999999999}}},
    {"forward impulse (0,0)", Dir::forward, impulse(0, 0, 1),
     {{0, 0, 0.12499999999999997}, {0, 4, 0.125}, {4, 0, 0.125}, {4, 4, 0.12500000000000003},
      {7, 7, 0.009515058436089161}}},
    {"forward ramp", Dir::forward, ramp(),
     {{0, 0, 251.99999999999994}, {0, 1, -145.7731294703686}, {1, 0, -18.22164118379606},
      {3, 0, -1.9048178261672146}, {7, 0, -0.14340782498069246}, {1, 1, -4.884981308350689e-15}}},
    {"inverse ramp", Dir::inverse, ramp(),
     {{0, 0, 173.46186244688755}, {0, 1, -175.95257710228708}, {1, 0, -63.39313209925244},
      {7, 7, -0.22958986946282628}}},
    {"inverse 255", Dir::inverse, filled(255),
     {{0, 0, 1779.7343065197342}, {7, 7, 1.588657676993042}, {0, 1, -485.4378032430996},
      {1, 0, -485.4378032430995}}},
};

TEST_P(BlockTransform, PinnedOutputs) {
    for (const PinnedCase& c : pinnedCases) {
        Block y = runBoth(c.dir, c.input);
        for (const Pinned& p : c.outputs)
            EXPECT_EQ(hexOf(y[p.row + 8 * p.col]), hexOf(p.value))
                << c.name << " at (" << p.row << "," << p.col << "): " << y[p.row + 8 * p.col];
    }
}

TEST_P(BlockTransform, ForwardOf255HasNoZeroAndPeaksAtRowZeroColumnSeven) {
    Block y = runBoth(Dir::forward, filled(255));
    for (int k = 1; k < 64; ++k) {
        EXPECT_NE(y[k], 0.0) << k;
        if (k != 56) EXPECT_LT(std::fabs(y[k]), std::fabs(y[56])) << k;
    }
}

struct UniformCase {
    const char* name;
    Dir dir;
    Block input;
    double everyOutput;
};

TEST_P(BlockTransform, UniformOutputs) {
    const UniformCase cases[] = {
        {"forward zeros", Dir::forward, filled(0.0), 0.0},
        {"inverse zeros", Dir::inverse, filled(0.0), 0.0},
        {"inverse 8 at (0,0)", Dir::inverse, impulse(0, 0, 8), 0.9999999999999998},
        {"inverse 2040 at (0,0)", Dir::inverse, impulse(0, 0, 2040), 254.99999999999994},
        {"inverse 1020 at (0,0)", Dir::inverse, impulse(0, 0, 1020), 127.49999999999997},
        {"inverse 255 at (0,0)", Dir::inverse, impulse(0, 0, 255), 31.874999999999993},
    };
    for (const UniformCase& c : cases) {
        Block y = runBoth(c.dir, c.input);
        for (int k = 0; k < 64; ++k) EXPECT_EQ(hexOf(y[k]), hexOf(c.everyOutput)) << c.name << " at " << k;
    }
}

TEST_P(BlockTransform, NegativeZeroSurvivesOnlyInTheFirstOutput) {
    for (Dir dir : {Dir::forward, Dir::inverse}) {
        Block y = run(dir, filled(-0.0));
        EXPECT_EQ(bitsOf(y[0]), bitsOf(-0.0));
        for (int k = 1; k < 64; ++k) EXPECT_EQ(bitsOf(y[k]), bitsOf(0.0)) << k;
    }
}

// A unit impulse anywhere gives every output as one rounded product of two
// coefficients, and never -0.0.
TEST_P(BlockTransform, ImpulsesGiveSingleProducts) {
    for (Dir dir : {Dir::forward, Dir::inverse})
        for (int i0 = 0; i0 < 8; ++i0)
            for (int j0 = 0; j0 < 8; ++j0) {
                Block y = runBoth(dir, impulse(i0, j0, 1));
                for (int u = 0; u < 8; ++u)
                    for (int v = 0; v < 8; ++v) {
                        double expected = coefficient(dir, u, i0) * coefficient(dir, v, j0);
                        ASSERT_EQ(hexOf(y[u + 8 * v]), hexOf(expected))
                            << (dir == Dir::forward ? "forward" : "inverse") << " impulse (" << i0 << ","
                            << j0 << ") at (" << u << "," << v << ")";
                    }
            }
    Block y = run(Dir::inverse, impulse(1, 0, 1));
    for (int v = 0; v < 8; ++v) {
        EXPECT_EQ(y[8 * v], 0.1733799806652684);
        EXPECT_EQ(y[1 + 8 * v], 0.14698445030241983);
    }
}

TEST_P(BlockTransform, NanSpreadsToEveryOutput) {
    for (Dir dir : {Dir::forward, Dir::inverse})
        for (int k = 0; k < 64; ++k) {
            Block x = ramp();
            x[k] = std::nan("");
            Block y = run(dir, x);
            for (int m = 0; m < 64; ++m) ASSERT_TRUE(std::isnan(y[m])) << "NaN at " << k << ", output " << m;
        }
}

TEST_P(BlockTransform, InfinityKeepsTheSignOfTheProduct) {
    for (Dir dir : {Dir::forward, Dir::inverse})
        for (int i0 = 0; i0 < 8; ++i0)
            for (int j0 = 0; j0 < 8; ++j0) {
                Block y = run(dir, impulse(i0, j0, INFINITY));
                for (int u = 0; u < 8; ++u)
                    for (int v = 0; v < 8; ++v) {
                        double sign = coefficient(dir, u, i0) * coefficient(dir, v, j0) > 0 ? 1 : -1;
                        ASSERT_EQ(y[u + 8 * v], sign * INFINITY) << i0 << j0 << " at " << u << v;
                    }
            }
}

// Against the plain loops on many random blocks of every kind of value: a wrong
// coefficient, index or order in any of the 128 sums shows up here.
TEST_P(BlockTransform, AgreesWithPlainLoopsOnRandomBlocks) {
    std::mt19937_64 rng(20261222);
    for (int kind = 0; kind < static_cast<int>(ValueKind::count); ++kind)
        for (int n = 0; n < 400; ++n) {
            Block x = randomBlock(static_cast<ValueKind>(kind), rng);
            if (n % 2) // mix scales and signs inside one block
                for (double& v : x) v = (rng() % 3 == 0) ? -v * 1e-3 : v;
            for (Dir dir : {Dir::forward, Dir::inverse}) {
                Block y = runBoth(dir, x), expected = reference(dir, x);
                for (int k = 0; k < 64; ++k)
                    ASSERT_TRUE(sameResult(y[k], expected[k]))
                        << "kind " << kind << " block " << n << " output " << k << ": " << hexOf(y[k])
                        << " expected " << hexOf(expected[k]);
            }
        }
}

TEST_P(BlockTransform, RoundTripReturnsByteBlocks) {
    Block back = run(Dir::inverse, run(Dir::forward, ramp()));
    EXPECT_EQ(hexOf(back[5 + 8 * 5]), hexOf(44.99999999999975));
    EXPECT_EQ(hexOf(back[0]), hexOf(-1.2261025528204073e-14));
    for (int k = 0; k < 64; ++k) EXPECT_EQ(back[k] == k, k == 16) << "only element (0,2) returns exactly, not " << k;

    back = run(Dir::inverse, run(Dir::forward, filled(255)));
    EXPECT_EQ(*std::min_element(back.begin(), back.end()), 254.99999999999878);
    EXPECT_EQ(*std::max_element(back.begin(), back.end()), 255.00000000000125);

    back = run(Dir::inverse, run(Dir::forward, filled(0.0)));
    for (double v : back) EXPECT_EQ(bitsOf(v), 0u);

    std::mt19937_64 rng(7);
    double worst = 0;
    for (int n = 0; n < 2000; ++n) {
        Block x = randomBlock(ValueKind::bytes, rng);
        ByteBlock bytes = toBytes(x);
        Block coefficients;
        GetParam().forwardBytes(bytes.data(), coefficients.data());
        back = run(Dir::inverse, coefficients);
        for (int k = 0; k < 64; ++k) worst = std::max(worst, std::fabs(back[k] - x[k]));
    }
    EXPECT_LT(worst, 5e-11);
}

TEST_P(BlockTransform, LeavesTheInputAlone) {
    Block x = ramp();
    ByteBlock bytes = toBytes(x);
    const Block xBefore = x;
    const ByteBlock bytesBefore = bytes;
    Block y;
    GetParam().forwardReals(x.data(), y.data());
    GetParam().inverseReals(x.data(), y.data());
    GetParam().forwardBytes(bytes.data(), y.data());
    GetParam().inverseBytes(bytes.data(), y.data());
    EXPECT_EQ(0, std::memcmp(x.data(), xBefore.data(), sizeof x));
    EXPECT_EQ(0, std::memcmp(bytes.data(), bytesBefore.data(), sizeof bytes));
}

// SIMD code is easily written for aligned memory, which a caller's blocks need
// not be: every offset of a byte block and both 8-byte offsets of a double
// block, for input and for output, must give the same bits.
TEST_P(BlockTransform, AnyAlignmentGivesTheSameBits) {
    std::mt19937_64 rng(99);
    const Block x = randomBlock(ValueKind::moderate, rng);
    const ByteBlock bytes = toBytes(randomBlock(ValueKind::bytes, rng));
    for (Dir dir : {Dir::forward, Dir::inverse}) {
        const Block fromReals = run(dir, x), fromBytes = runBytes(dir, bytes);
        alignas(64) unsigned char input[64 * 8 + 64], output[64 * 8 + 64];
        for (std::size_t in = 0; in < 32; ++in)
            for (std::size_t out = 0; out < 32; out += 8) {
                double* y = reinterpret_cast<double*>(output + out);
                std::memcpy(input + in, bytes.data(), sizeof bytes);
                (dir == Dir::forward ? GetParam().forwardBytes : GetParam().inverseBytes)(input + in, y);
                EXPECT_EQ(0, std::memcmp(y, fromBytes.data(), sizeof fromBytes)) << "bytes at +" << in << ", out +" << out;
                if (in % 8) continue;
                std::memcpy(input + in, x.data(), sizeof x);
                (dir == Dir::forward ? GetParam().forwardReals : GetParam().inverseReals)(
                    reinterpret_cast<const double*>(input + in), y);
                EXPECT_EQ(0, std::memcmp(y, fromReals.data(), sizeof fromReals)) << "reals at +" << in << ", out +" << out;
            }
    }
}

// A vector store one pack too far, or a loop bound off by one, shows up in the
// bytes just outside the block.
TEST_P(BlockTransform, WritesItsOutputBlockAndNothingElse) {
    constexpr std::size_t margin = 128, blockBytes = 64 * sizeof(double);
    const ByteBlock bytes = toBytes(ramp());
    for (int variant = 0; variant < 4; ++variant) {
        alignas(64) unsigned char memory[margin + blockBytes + margin];
        std::memset(memory, 0xA5, sizeof memory);
        double* y = reinterpret_cast<double*>(memory + margin);
        switch (variant) {
        case 0: GetParam().forwardReals(ramp().data(), y); break;
        case 1: GetParam().inverseReals(ramp().data(), y); break;
        case 2: GetParam().forwardBytes(bytes.data(), y); break;
        default: GetParam().inverseBytes(bytes.data(), y); break;
        }
        unsigned char untouched[margin];
        std::memset(untouched, 0xA5, sizeof untouched);
        EXPECT_EQ(0, std::memcmp(memory, untouched, margin)) << "variant " << variant << " wrote before its block";
        EXPECT_EQ(0, std::memcmp(memory + margin + blockBytes, untouched, margin))
            << "variant " << variant << " wrote after its block";
        for (std::size_t k = 0; k < 64; ++k)
            EXPECT_NE(0, std::memcmp(memory + margin + 8 * k, untouched, 8)) << "variant " << variant << " left " << k;
    }
}

// One accessible page between two that cannot be touched, so that a block can
// be placed flush against memory it must not read.
class GuardedPages {
public:
    GuardedPages() {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page = info.dwPageSize;
        base = static_cast<unsigned char*>(VirtualAlloc(nullptr, 3 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        ok = base && VirtualProtect(base, page, PAGE_NOACCESS, &old) && VirtualProtect(base + 2 * page, page, PAGE_NOACCESS, &old);
#else
        page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
        ok = base && mprotect(base, page, PROT_NONE) == 0 && mprotect(base + 2 * page, page, PROT_NONE) == 0;
#endif
    }
    ~GuardedPages() {
#ifdef _WIN32
        if (base) VirtualFree(base, 0, MEM_RELEASE);
#else
        if (base) munmap(base, 3 * page);
#endif
    }
    GuardedPages(const GuardedPages&) = delete;
    bool ok = false;
    // The first and the last `bytes` of the one accessible page.
    unsigned char* atStart() const { return base + page; }
    unsigned char* atEnd(std::size_t bytes) const { return base + 2 * page - bytes; }

private:
    unsigned char* base = nullptr;
    std::size_t page = 0;
};

// A wide load that runs past either end of the block faults here.
TEST_P(BlockTransform, ReadsNothingOutsideItsInputBlock) {
    GuardedPages pages;
    ASSERT_TRUE(pages.ok);
    const Block x = ramp();
    const ByteBlock bytes = toBytes(x);
    for (bool atEnd : {false, true}) {
        unsigned char* realsAt = atEnd ? pages.atEnd(sizeof x) : pages.atStart();
        std::memcpy(realsAt, x.data(), sizeof x);
        const double* reals = reinterpret_cast<const double*>(realsAt);
        Block y;
        GetParam().forwardReals(reals, y.data());
        EXPECT_EQ(0, std::memcmp(y.data(), run(Dir::forward, x).data(), sizeof y));
        GetParam().inverseReals(reals, y.data());
        EXPECT_EQ(0, std::memcmp(y.data(), run(Dir::inverse, x).data(), sizeof y));

        unsigned char* bytesAt = atEnd ? pages.atEnd(sizeof bytes) : pages.atStart();
        std::memcpy(bytesAt, bytes.data(), sizeof bytes);
        GetParam().forwardBytes(bytesAt, y.data());
        EXPECT_EQ(0, std::memcmp(y.data(), runBytes(Dir::forward, bytes).data(), sizeof y));
        GetParam().inverseBytes(bytesAt, y.data());
        EXPECT_EQ(0, std::memcmp(y.data(), runBytes(Dir::inverse, bytes).data(), sizeof y));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, BlockTransform, ::testing::ValuesIn(allTransforms()),
                         [](const auto& info) { return std::string(info.param.name); });

// The per-path suite above is only as good as the functions it is handed.
TEST(TransformPaths, EachAvailablePathHasItsOwnFunctions) {
    std::vector<TransformFunctions> seen;
    for (TransformPath path : allTransformPaths) {
        const TransformFunctions f = pathFunctions(path);
        const bool complete = f.forwardBytes && f.forwardReals && f.inverseBytes && f.inverseReals;
        const bool none = !f.forwardBytes && !f.forwardReals && !f.inverseBytes && !f.inverseReals;
        EXPECT_TRUE(pathAvailable(path) ? complete : none) << pathName(path);
        if (!complete) continue;
        for (const TransformFunctions& other : seen) {
            EXPECT_NE(f.forwardBytes, other.forwardBytes) << pathName(path);
            EXPECT_NE(f.forwardReals, other.forwardReals) << pathName(path);
            EXPECT_NE(f.inverseBytes, other.inverseBytes) << pathName(path);
            EXPECT_NE(f.inverseReals, other.inverseReals) << pathName(path);
        }
        seen.push_back(f);
    }
}

TEST(TransformPaths, TheScalarFormAlwaysRunsAndX86AlwaysHasSse2) {
    EXPECT_TRUE(pathAvailable(TransformPath::scalar));
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    EXPECT_TRUE(pathAvailable(TransformPath::sse2));
#endif
}

// allTransformPaths runs from the slowest path to the fastest.
TEST(TransformPaths, TheDispatchTakesTheFastestAvailablePath) {
    TransformPath fastest = TransformPath::scalar;
    for (TransformPath path : allTransformPaths)
        if (pathAvailable(path)) fastest = path;
    EXPECT_EQ(pathName(dispatchedPath()), std::string(pathName(fastest)));
}

} // namespace
