// Bit-exact tests of the coefficient table and the two block transforms, on
// every evaluation path this build and CPU can run.
#include "block_transform.hpp"
#include "coefficient_table.hpp"
#include "floating_point_mode.hpp"
#include "reference_transform.hpp"
#include "test_support.hpp"
#include "path_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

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

using blockdct::dctMatrix;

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

// The transforms under test: the public functions, or one path's. A path's
// functions run as they are, in the caller's floating-point mode; guarded, they
// run under DefaultFloatingPointMode as the public functions do.
struct Transforms {
    const char* name;
    void (*forwardBytes)(const std::uint8_t*, double*);
    void (*forwardReals)(const double*, double*);
    void (*inverseBytes)(const std::uint8_t*, double*);
    void (*inverseReals)(const double*, double*);
    bool isPublic;
    // A path's any-layout forms, for the whole-array layer; null for the public functions.
    blockdct::StridedForms forwardIntoColumns{}, inverseIntoColumns{}, forwardIntoRows{}, inverseIntoRows{};
    bool bytesInAnyMode = false; // the path's claim, which the mode test holds it to
};

void PrintTo(const Transforms& t, std::ostream* os) { *os << t.name; }

const Transforms publicEntryPoints = {"default", blockdct::forwardDct8x8, blockdct::forwardDct8x8, blockdct::inverseDct8x8, blockdct::inverseDct8x8, true};

using Dir = blockdct::Direction;

double coefficient(Dir dir, int a, int b) { return dir == Dir::forward ? dctMatrix[a][b] : dctMatrix[b][a]; }

Block reference(Dir dir, const Block& x) {
    Block y;
    referenceTransform(dir, x.data(), y.data());
    return y;
}

#if BLOCKDCT_EMULATED_AVX512
} // namespace
namespace blockdct {
extern const Transforms emulatedAvx512Transforms;
}
namespace {
#endif

// The public functions, then each path forced in turn; a path the CPU cannot run
// has null functions, and its tests are skipped.
std::vector<Transforms> allTransforms() {
    std::vector<Transforms> all = {publicEntryPoints};
    for (const blockdct::TransformPath& path : blockdct::transformPaths()) {
        const blockdct::Transforms& f = path.transforms;
        if (path.runsHere())
            all.push_back({path.name, f.forward.bytes, f.forward.reals, f.inverse.bytes, f.inverse.reals, false,
                           f.forward.intoColumns, f.inverse.intoColumns, f.forward.intoRows, f.inverse.intoRows,
                           f.bytesInAnyMode});
        else
            all.push_back({path.name, nullptr, nullptr, nullptr, nullptr, false});
    }
#if BLOCKDCT_EMULATED_AVX512
    // The AVX-512 path's own code over a portable stand-in for its intrinsics
    // (tests/avx512_emulation/immintrin.h).
    const blockdct::Transforms& e = blockdct::emulatedAvx512Transforms;
    all.push_back({"avx512_emulated", e.forward.bytes, e.forward.reals, e.inverse.bytes, e.inverse.reals, false,
                   e.forward.intoColumns, e.inverse.intoColumns, e.forward.intoRows, e.inverse.intoRows});
#endif
    return all;
}

class BlockTransform : public ::testing::TestWithParam<Transforms> {
protected:
    void SetUp() override {
        if (!GetParam().forwardReals)
            GTEST_SKIP() << "path " << GetParam().name << " was not run: this CPU or its OS lacks it";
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

// NaN outputs are the one quiet NaN, whatever the sign and payload of the NaN
// that made them or the CPU's own rule for inf - inf; every other output is the
// reference's.
TEST_P(BlockTransform, EveryNanOutputIsTheOneQuietNan) {
    struct NanCase {
        const char* name;
        Block input;
        bool allNan;
    };
    std::vector<NanCase> cases;
    for (std::uint64_t nan : {quietNanBits, std::uint64_t{0xFFF8000000000000}, std::uint64_t{0xFFF0000000000001},
                              std::uint64_t{0x7FF4000000000123}})
        for (int k : {0, 9, 63}) {
            Block x = ramp();
            x[k] = fromBits(nan);
            cases.push_back({"one NaN input", x, true});
        }
    Block mixed = filled(0.0); // Inf, -Inf and NaN: outputs from inf - inf and from the NaN
    mixed[0] = INFINITY;
    mixed[1] = -INFINITY;
    mixed[8] = std::nan("");
    cases.push_back({"Inf, -Inf and NaN", mixed, true});
    Block infinities = filled(0.0); // columns of infinities whose sums cancel
    infinities[0] = infinities[8] = INFINITY;
    infinities[1] = -INFINITY;
    cases.push_back({"infinities of both signs", infinities, false});
    Block overflow = filled(0.0); // finite inputs, two columns of infinite intermediates
    for (int k = 0; k < 16; ++k) overflow[k] = 1.7e308;
    cases.push_back({"overflow in the first stage", overflow, false});
    // Two infinities of one sign cancel wherever their coefficients differ in
    // sign: in one column of the input, NaN fills only some output rows; in
    // one row, only some output columns. Over all pairs, every output's own
    // NaN has to be seen, in whichever register it was computed.
    for (int a = 0; a < 8; ++a)
        for (int b = a + 1; b < 8; ++b) {
            Block rows = filled(0.0), columns = filled(0.0);
            rows[a] = rows[b] = INFINITY;
            columns[8 * a] = columns[8 * b] = INFINITY;
            cases.push_back({"infinities in one column", rows, false});
            cases.push_back({"infinities in one row", columns, false});
        }
    for (Dir dir : {Dir::forward, Dir::inverse}) {
        std::vector<NanCase> all = cases;
        // Finite inputs whose products all share the sign of one row's
        // coefficients, in two columns: that row of T alone overflows, and NaN
        // fills that output row alone, wherever the row is computed.
        for (int u = 0; u < 8; ++u) {
            Block x = filled(0.0);
            for (int i = 0; i < 8; ++i) x[i] = x[i + 8] = std::copysign(1e308, coefficient(dir, u, i));
            all.push_back({"overflow in one row of the first stage", x, false});
        }
        for (const NanCase& c : all) {
            const Block y = run(dir, c.input), expected = reference(dir, c.input);
            int nans = 0;
            for (int m = 0; m < 64; ++m) {
                nans += std::isnan(y[m]);
                ASSERT_EQ(hexOf(y[m]), hexOf(expected[m])) << c.name << ", output " << m;
            }
            EXPECT_TRUE(c.allNan ? nans == 64 : nans > 0) << c.name << ": " << nans << " NaN outputs";
        }
    }
}

// The check for NaN outputs raises no flag: a quiet NaN input, which no
// operation of the transform treats as invalid, leaves the invalid-operation
// flag clear.
TEST_P(BlockTransform, AQuietNanRaisesNoInvalidOperation) {
    Block x = ramp();
    x[9] = std::nan("");
    for (Dir dir : {Dir::forward, Dir::inverse}) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const Block y = run(dir, x);
        const bool invalid = std::fetestexcept(FE_INVALID) != 0;
        EXPECT_FALSE(invalid) << (dir == Dir::forward ? "forward" : "inverse");
        EXPECT_EQ(hexOf(y[0]), hexOf(fromBits(quietNanBits)));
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
    // Every element of the ramp comes back within 2^-40 of where it was; (0,2)
    // alone comes back exactly.
    Block back = run(Dir::inverse, run(Dir::forward, ramp()));
    EXPECT_EQ(hexOf(back[5 + 8 * 5]), hexOf(44.99999999999975));
    EXPECT_EQ(hexOf(back[0]), hexOf(-1.2261025528204073e-14));
    for (int k = 0; k < 64; ++k) {
        EXPECT_LT(std::fabs(back[k] - k), 0x1p-40) << k;
        EXPECT_EQ(back[k] == k, k == 16) << "only element (0,2) returns exactly, not " << k;
    }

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

// A path's any-layout forms, of doubles and of bytes, into columns and into
// rows, give the contiguous forms' bits for every input layout (transposed,
// padded, reversed, every other element) and output line stride, NaNs
// rewritten where they lie, and write nothing between the output's lines.
// Line l of the block at out[stride*l] (a column, or a row), nothing written
// between lines.
void expectLines(const std::vector<double>& out, std::ptrdiff_t stride, bool rows, const Block& expected,
                 double unwritten) {
    for (std::size_t k = 0; k < out.size(); ++k) {
        const std::ptrdiff_t line = static_cast<std::ptrdiff_t>(k) / stride, at = static_cast<std::ptrdiff_t>(k) % stride;
        const std::ptrdiff_t u = rows ? line : at, v = rows ? at : line;
        if (line < 8 && at < 8)
            EXPECT_EQ(hexOf(out[k]), hexOf(expected[u + 8 * v])) << "output (" << u << ", " << v << ")";
        else
            EXPECT_EQ(out[k], unwritten) << "written between lines, at " << k;
    }
}

TEST_P(BlockTransform, TheStridedFormsGiveTheSameBitsInAnyLayout) {
    if (GetParam().isPublic) GTEST_SKIP() << "the public functions have no strided form";
    struct Layout {
        const char* name;
        std::ptrdiff_t row, column, output;
    };
    const Layout layouts[] = {{"row-major in, packed out", 8, 1, 8}, {"padded columns in and out", 1, 11, 13},
                              {"reversed rows and columns", -1, -8, 8}, {"every other element, in a run", 2, 19, 64}};
    std::mt19937_64 rng(21);
    Block nonFinite = ramp();
    nonFinite[5] = std::nan("");
    nonFinite[40] = INFINITY;
    nonFinite[58] = -INFINITY;
    const Block inputs[] = {randomBlock(ValueKind::moderate, rng), randomBlock(ValueKind::subnormal, rng), nonFinite};
    const double unwritten = -1234.5;
    for (bool rows : {false, true})
        for (Dir dir : {Dir::forward, Dir::inverse})
            for (const Block& x : inputs)
                for (const Layout& l : layouts) {
                    SCOPED_TRACE(std::string(l.name) + (rows ? ", into rows" : ", into columns"));
                    const Block expected = run(dir, x);
                    // Element (i, j) at origin + i*row + j*column, origin chosen
                    // so that every offset is in the buffer.
                    const std::ptrdiff_t lowest =
                        std::min<std::ptrdiff_t>(0, 7 * l.row) + std::min<std::ptrdiff_t>(0, 7 * l.column);
                    const std::ptrdiff_t span = std::abs(7 * l.row) + std::abs(7 * l.column) + 1;
                    std::vector<double> in(span, unwritten), out(7 * l.output + 8 + 8, unwritten);
                    const ByteBlock bytes = toBytes(randomBlock(ValueKind::bytes, rng));
                    std::vector<std::uint8_t> bytesIn(span, 0xA5);
                    for (int j = 0; j < 8; ++j)
                        for (int i = 0; i < 8; ++i) {
                            in[i * l.row + j * l.column - lowest] = x[i + 8 * j];
                            bytesIn[i * l.row + j * l.column - lowest] = bytes[i + 8 * j];
                        }
                    const Transforms& t = GetParam();
                    const blockdct::StridedForms& forms = dir == Dir::forward ? (rows ? t.forwardIntoRows : t.forwardIntoColumns)
                                                                             : (rows ? t.inverseIntoRows : t.inverseIntoColumns);
                    forms.reals(in.data() - lowest, l.row, l.column, out.data(), l.output);
                    expectLines(out, l.output, rows, expected, unwritten);
                    std::vector<double> fromBytes(out.size(), unwritten);
                    forms.bytes(bytesIn.data() - lowest, l.row, l.column, fromBytes.data(), l.output);
                    expectLines(fromBytes, l.output, rows, runBytes(dir, bytes), unwritten);
                }
}

// The floating-point modes a host may be in, and how to set them here. Each is
// the default with one change; the tests compare the control register itself.
struct ModeCase {
    const char* name;
    std::uint64_t mode;
    bool trapsOnNan; // run only guarded: unguarded, it would stop the test
};

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
constexpr std::uint64_t exceptionFlags = 0x3F; // the sticky flags the mode register also holds
std::uint64_t currentMode() { return _mm_getcsr(); }
void setMode(std::uint64_t mode) { _mm_setcsr(static_cast<unsigned>(mode)); }
const std::vector<ModeCase> modeCases = {
    {"flush-to-zero and denormals-are-zero", 0x1F80 | 0x8040, false},
    {"round down", 0x3F80, false},
    {"round up", 0x5F80, false},
    {"round toward zero", 0x7F80, false},
    {"invalid-operation trap unmasked", 0x1F80 & ~0x80u, true},
};
#elif defined(__aarch64__)
constexpr std::uint64_t exceptionFlags = 0; // in FPSR, not FPCR
std::uint64_t currentMode() {
    std::uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
}
void setMode(std::uint64_t fpcr) { asm volatile("msr fpcr, %0" : : "r"(fpcr)); }
const std::vector<ModeCase> modeCases = {
    {"flush-to-zero", 1u << 24, false},
    {"round up", 1u << 22, false},
    {"round down", 2u << 22, false},
    {"round toward zero", 3u << 22, false},
};
#else
constexpr std::uint64_t exceptionFlags = 0;
std::uint64_t currentMode() { return static_cast<std::uint64_t>(std::fegetround()); }
void setMode(std::uint64_t round) { std::fesetround(static_cast<int>(round)); }
const std::vector<ModeCase> modeCases = {
    {"round down", FE_DOWNWARD, false},
    {"round up", FE_UPWARD, false},
    {"round toward zero", FE_TOWARDZERO, false},
};
#endif

// In any of these modes the transforms give the default mode's bytes, trap on
// nothing, and leave the mode as they found it, with the exception flags they
// raised set as the same calls set them in the default mode. The public functions guard
// themselves; a path's functions are run under the guard the public functions
// use, and once without it, to show that the mode does change their results.
TEST_P(BlockTransform, TheHostsFloatingPointModeChangesNothing) {
    std::mt19937_64 rng(5);
    Block nonFinite = ramp();
    nonFinite[3] = INFINITY;
    nonFinite[4] = -INFINITY;
    nonFinite[9] = std::nan("");
    const Block inputs[] = {randomBlock(ValueKind::subnormal, rng), randomBlock(ValueKind::moderate, rng),
                            randomBlock(ValueKind::wideRange, rng), nonFinite};
    const ByteBlock bytes = toBytes(randomBlock(ValueKind::bytes, rng));
    const std::uint64_t defaultMode = currentMode();
    const bool guarded = !GetParam().isPublic;
    auto outputs = [&](bool guard) {
        std::vector<Block> all;
        for (Dir dir : {Dir::forward, Dir::inverse}) {
            for (const Block& x : inputs) {
                if (guard) {
                    blockdct::DefaultFloatingPointMode mode;
                    all.push_back(run(dir, x));
                } else {
                    all.push_back(run(dir, x));
                }
            }
            Block y;
            if (guard) {
                blockdct::DefaultFloatingPointMode mode;
                y = runBytes(dir, bytes);
            } else {
                y = runBytes(dir, bytes);
            }
            all.push_back(y);
        }
        return all;
    };
    setMode(defaultMode & ~exceptionFlags);
    const std::vector<Block> expected = outputs(false);
    const std::uint64_t raised = currentMode() & exceptionFlags;
    setMode(defaultMode);
    for (const ModeCase& c : modeCases) {
        setMode(c.mode);
        const std::vector<Block> got = outputs(guarded);
        const std::uint64_t after = currentMode();
        bool changed = false;
        if (guarded && !c.trapsOnNan) {
            const std::vector<Block> unguarded = outputs(false);
            for (std::size_t n = 0; n < got.size(); ++n)
                changed |= std::memcmp(unguarded[n].data(), expected[n].data(), sizeof(Block)) != 0;
        }
        // Byte forms that say they need no guard: without it, the default
        // mode's bits, and no flag raised.
        Block forwardBytes{}, inverseBytes{};
        std::uint64_t bytesRaised = 0;
        if (GetParam().bytesInAnyMode) {
            setMode(c.mode);
            forwardBytes = runBytes(Dir::forward, bytes);
            inverseBytes = runBytes(Dir::inverse, bytes);
            bytesRaised = currentMode() & exceptionFlags;
        }
        setMode(defaultMode);
        if (GetParam().bytesInAnyMode) {
            // Where outputs() lists the two byte blocks.
            const std::size_t forwardAt = std::size(inputs), inverseAt = 2 * std::size(inputs) + 1;
            EXPECT_EQ(0, std::memcmp(forwardBytes.data(), expected[forwardAt].data(), sizeof(Block))) << c.name;
            EXPECT_EQ(0, std::memcmp(inverseBytes.data(), expected[inverseAt].data(), sizeof(Block))) << c.name;
            EXPECT_EQ(bytesRaised, 0u) << c.name << ": the byte forms raised a flag";
        }
        EXPECT_EQ(after & ~exceptionFlags, c.mode) << c.name << ": the caller's mode changed";
        EXPECT_EQ(after & exceptionFlags, raised) << c.name << ": the flags differ from the default mode's";
        for (std::size_t n = 0; n < got.size(); ++n)
            EXPECT_EQ(0, std::memcmp(got[n].data(), expected[n].data(), sizeof(Block))) << c.name << ", output block " << n;
        if (guarded && !c.trapsOnNan) EXPECT_TRUE(changed) << c.name << " did not change the unguarded results";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, BlockTransform, ::testing::ValuesIn(allTransforms()),
                         [](const auto& info) { return std::string(info.param.name); });

// The per-path suite above is only as good as the functions it is handed.
TEST(TransformPaths, EachPathHasItsOwnFunctions) {
    std::vector<blockdct::Transforms> seen;
    for (const blockdct::TransformPath& path : blockdct::transformPaths()) {
        const blockdct::Transforms& f = path.transforms;
        ASSERT_TRUE(f.forward.bytes && f.forward.reals && f.inverse.bytes && f.inverse.reals) << path.name;
        for (const blockdct::Transforms& other : seen) {
            EXPECT_NE(f.forward.bytes, other.forward.bytes) << path.name;
            EXPECT_NE(f.forward.reals, other.forward.reals) << path.name;
            EXPECT_NE(f.inverse.bytes, other.inverse.bytes) << path.name;
            EXPECT_NE(f.inverse.reals, other.inverse.reals) << path.name;
        }
        seen.push_back(f);
    }
}

// The dispatch takes the last path of the table (they run slowest first) that
// runs here; where the test is started on a known CPU (the emulated ones of the
// test suites), BLOCKDCT_EXPECTED_PATH names the path it must take there.
TEST(TransformPaths, TheDispatchTakesTheFastestPathThatRunsHere) {
    const char* fastest = nullptr;
    for (const blockdct::TransformPath& path : blockdct::transformPaths())
        if (path.runsHere()) fastest = path.name;
    ASSERT_NE(fastest, nullptr);
    EXPECT_STREQ(blockdct::dispatchedPath().name, fastest);
    if (const char* expected = std::getenv("BLOCKDCT_EXPECTED_PATH")) EXPECT_STREQ(fastest, expected);
}

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
// AVX-512F as the CPU and the OS report it, read here without the runtime
// library: cpuid leaf 7, EBX bit 16; and XCR0 (readable where cpuid leaf 1
// reports OSXSAVE, ECX bit 27) with the state of xmm, ymm, the mask registers
// and both halves of the zmm registers saved (0xE6).
bool cpuAndOsRunAvx512f() {
    unsigned r1[4] = {0, 0, 0, 0}, r7[4] = {0, 0, 0, 0};
#if defined(_MSC_VER) && !defined(__clang__)
    int info[4];
    __cpuid(info, 0);
    const int highest = info[0];
    __cpuid(info, 1);
    r1[2] = static_cast<unsigned>(info[2]);
    if (highest >= 7) __cpuidex(info, 7, 0), r7[1] = static_cast<unsigned>(info[1]);
    const auto xcr0 = [] { return static_cast<unsigned>(_xgetbv(0)); };
#else
    __get_cpuid(1, &r1[0], &r1[1], &r1[2], &r1[3]);
    __get_cpuid_count(7, 0, &r7[0], &r7[1], &r7[2], &r7[3]);
    const auto xcr0 = [] {
        unsigned low, high;
        asm volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0)); // xgetbv
        return low;
    };
#endif
    return (r7[1] & (1u << 16)) && (r1[2] & (1u << 27)) && (xcr0() & 0xE6) == 0xE6;
}

// The fastest path as the system reports it, independently of the dispatch
// and of the compiler's runtime library: by the flags of the first CPU in
// /proc/cpuinfo, which the Linux kernel lists only where it saves the
// registers too (under wine, through its drive Z:, the same file). Empty
// where there is no such file.
std::string fastestPathTheSystemReports() {
#if defined(_WIN32)
    std::ifstream cpuinfo("Z:/proc/cpuinfo");
#else
    std::ifstream cpuinfo("/proc/cpuinfo");
#endif
    std::string line, flag;
    while (std::getline(cpuinfo, line))
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            std::vector<std::string> flags;
            while (words >> flag) flags.push_back(flag);
            const auto has = [&](const char* f) { return std::find(flags.begin(), flags.end(), f) != flags.end(); };
            return has("avx512f") ? "avx512" : has("avx2") ? "avx2" : has("avx") ? "avx" : "sse2";
        }
    return "";
}

// A dispatch that reads no features (a runtime library that reports none)
// would take the SSE2 path everywhere, with the same bits: this test sees it.
// On an emulated CPU, whose flags the host's /proc/cpuinfo does not give,
// BLOCKDCT_EXPECTED_PATH names the path.
TEST(TransformPaths, TheDispatchTakesTheFastestPathTheSystemReports) {
    const char* named = std::getenv("BLOCKDCT_EXPECTED_PATH");
    const std::string expected = named ? named : fastestPathTheSystemReports();
    if (expected.empty()) GTEST_SKIP() << "no /proc/cpuinfo here to read the CPU's flags from";
    EXPECT_EQ(blockdct::dispatchedPath().name, expected);
}

// The AVX-512 path, where the CPU lacks it or the OS does not save its
// registers, would stop the process: the path runs, and the dispatch takes
// it, exactly where both allow it.
TEST(TransformPaths, TheAvx512PathRunsWhereTheCpuAndTheOsAllowIt) {
    const bool allowed = cpuAndOsRunAvx512f();
    bool listed = false;
    for (const blockdct::TransformPath& path : blockdct::transformPaths())
        if (std::string(path.name) == "avx512") {
            listed = true;
            EXPECT_EQ(path.runsHere(), allowed);
        }
    EXPECT_TRUE(listed);
    EXPECT_EQ(std::string(blockdct::dispatchedPath().name) == "avx512", allowed);
}
#endif

} // namespace
