// libFuzzer target: drives each plug-in's entry point through the stand-in
// host with arbitrary argument counts, classes, dimensions, complexity,
// sparsity and data. Every call must either return a new 8x8 real double
// matrix equal bit for bit to the plain-loop transform of the argument's first
// block (when the argument holds one) or raise "<name>:..." and create nothing
// (when it does not), and must leave the argument unchanged.
//
// Inputs whose first byte is 0xB1 drive the whole-array plug-ins instead
// (cosfwd_blocks, cosinv_blocks): arbitrary class, dimensions, complexity,
// sparsity, data and thread-count argument; every call must either return a
// double array of the argument's dimensions whose every tile equals the
// plain-loop transform of that tile (as doubles, or bytes for uint8 and
// logical) or raise "<name>:..." and create nothing.
//
// The plug-ins are loaded from the directory BLOCKDCT_PLUGIN_DIR names (the
// build's stand-in plug-ins by default).
#include "array_elements.hpp"
#include "host_test_support.hpp"
#include "plugin_loader.hpp"
#include "reference_transform.hpp"
#include "standin_host.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using blockdct::Direction;

namespace {

MexEntry entries[pluginCount];

[[noreturn]] void fail(const char* name, const char* what) {
    std::fprintf(stderr, "%s: %s\n", name, what);
    std::abort();
}

bool endsWith(const char* s, const char* end) {
    const size_t n = std::strlen(s), m = std::strlen(end);
    return n >= m && std::strcmp(s + n - m, end) == 0;
}

// What every call must do, refusing or accepting: refuse with "<name>:..." and
// create nothing, or raise nothing and create the one result. live is the
// count of live arrays before the call.
void checkOutcome(const char* name, bool sufficient, int raised, const mxArray* result, int live) {
    if (!sufficient) {
        if (!raised) fail(name, "accepted an argument it should refuse");
        if (std::strncmp(standinLastErrorId(), name, std::strlen(name)) != 0 || standinLastErrorId()[std::strlen(name)] != ':')
            fail(name, "raised an error under another identifier");
        if (result != untouched || standinLiveArrays() != live) fail(name, "created a result while refusing");
    } else {
        if (raised) fail(name, standinLastErrorMessage());
        if (result == untouched || standinLiveArrays() != live + 1) fail(name, "did not create one result");
    }
}

mwSize dimension(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return 0;
    case 1: return in.ConsumeIntegralInRange<mwSize>(1, 9);
    case 2: return in.ConsumeIntegralInRange<mwSize>(1, 80);
    default: return in.ConsumeIntegralInRange<mwSize>(1, 5000);
    }
}

// An argument's class, sparsity, complexity and dimensions, drawn from the
// input in that order; each dimension by draw(in), the product of those drawn
// kept at most maxElements (a dimension beyond it is 1), to keep each run small.
struct ArgumentShape {
    mxClassID classid;
    bool sparse;
    mxComplexity complexity;
    std::vector<mwSize> dims;
};

template <class Draw>
ArgumentShape drawShape(FuzzedDataProvider& in, Draw draw, size_t maxElements) {
    ArgumentShape shape;
    shape.classid = static_cast<mxClassID>(in.ConsumeIntegralInRange(0, static_cast<int>(mxOBJECT_CLASS)));
    shape.sparse = in.ConsumeBool();
    shape.complexity = in.ConsumeBool() ? mxCOMPLEX : mxREAL;
    shape.dims.resize(in.ConsumeIntegralInRange(0, 4));
    size_t elements = 1;
    for (mwSize& d : shape.dims) {
        d = draw(in);
        if (elements * d > maxElements) d = 1;
        elements *= d;
    }
    return shape;
}

// The argument of that shape, its data zero; a sparse one with a drawn
// capacity of nonzeros.
mxArray* createArgument(const ArgumentShape& s, FuzzedDataProvider& in) {
    if (s.sparse)
        return standinCreateSparse(s.classid, s.dims.empty() ? 0 : s.dims[0], s.dims.size() > 1 ? s.dims[1] : 1,
                                   in.ConsumeIntegralInRange<mwSize>(0, 100), s.complexity);
    return standinCreateArray(s.classid, s.dims.size(), s.dims.data(), s.complexity);
}

} // namespace

namespace {

MexEntry blockArrayEntries[2]; // forward, inverse

// Whether the whole-array plug-ins take arrays of this class.
bool accepted(mxClassID c) { return c == mxLOGICAL_CLASS || (c >= mxDOUBLE_CLASS && c <= mxUINT32_CLASS); }

int fuzzBlockArrays(FuzzedDataProvider& in) {
    const int which = in.ConsumeIntegralInRange(0, 1);
    const char* name = blockArrayPluginNames[which];
    const int nrhs = in.ConsumeIntegralInRange(0, 3);
    // Mostly whole tiles.
    const ArgumentShape shape = drawShape(in, [](FuzzedDataProvider& in) {
        return in.ConsumeBool() ? 8 * in.ConsumeIntegralInRange<mwSize>(0, 12) : in.ConsumeIntegralInRange<mwSize>(0, 20);
    }, 1u << 16);
    const mxClassID classid = shape.classid;
    const mxComplexity complexity = shape.complexity;
    // The thread-count argument: any class and size, mostly a small scalar.
    const auto threadClass = static_cast<mxClassID>(in.ConsumeBool() ? mxDOUBLE_CLASS
                                                    : in.ConsumeIntegralInRange(0, static_cast<int>(mxOBJECT_CLASS)));
    const mwSize threadDims[2] = {in.ConsumeIntegralInRange<mwSize>(0, 2), in.ConsumeIntegralInRange<mwSize>(0, 2)};
    const mxComplexity threadComplexity = in.ConsumeIntegralInRange(0, 7) == 0 ? mxCOMPLEX : mxREAL;
    mxArray* argument = createArgument(shape, in);
    mxArray* threads = standinCreateArray(threadClass, 2, threadDims, threadComplexity);
    if (standinDataBytes(threads)) {
        const double small = in.ConsumeIntegralInRange(-2, 9) + (in.ConsumeIntegralInRange(0, 7) == 0 ? 0.5 : 0.0);
        if (threadClass == mxDOUBLE_CLASS) *mxGetPr(threads) = small;
        else static_cast<unsigned char*>(mxGetData(threads))[0] = static_cast<unsigned char>(static_cast<int>(small));
    }
    const std::vector<std::uint8_t> fill = in.ConsumeRemainingBytes<std::uint8_t>();
    auto* real = static_cast<unsigned char*>(mxGetData(argument));
    for (size_t k = 0; real && !fill.empty() && k < standinDataBytes(argument); ++k) real[k] = fill[k % fill.size()] ^ (k / fill.size());
    if (classid == mxLOGICAL_CLASS)
        for (size_t k = 0; real && k < standinDataBytes(argument); ++k) real[k] &= 1; // logical data is 0 or 1

    const std::vector<unsigned char> before = snapshot(argument);
    const mwSize* d = standinDimensions(argument);
    const size_t n = standinNumberOfDimensions(argument), rows = d[0], columns = d[1];
    const size_t count = mxGetNumberOfElements(argument);
    const bool tiled = count == 0 || (rows % 8 == 0 && columns % 8 == 0);
    bool goodThreads = nrhs < 2;
    // A thread count may be of any numeric class, int64 and uint64 included.
    const bool numericThreads = (accepted(threadClass) && threadClass != mxLOGICAL_CLASS) ||
                                threadClass == mxINT64_CLASS || threadClass == mxUINT64_CLASS;
    if (!goodThreads && numericThreads && threadComplexity == mxREAL &&
        mxGetNumberOfElements(threads) == 1) {
        const double t = elementAsDouble(threads, 0);
        goodThreads = t >= 0 && t <= 1024 && t == static_cast<unsigned>(t);
    }
    const bool sufficient = nrhs >= 1 && accepted(classid) && complexity == mxREAL && !shape.sparse && tiled && goodThreads;
    mxArray* plhs[2] = {untouched, untouched};
    const mxArray* prhs[3] = {argument, threads, argument};
    const int live = standinLiveArrays();
    const int raised = standinCall(blockArrayEntries[which], 1, plhs, nrhs, nrhs ? prhs : nullptr);

    if (plhs[1] != untouched) fail(name, "wrote past plhs[0]");
    if (snapshot(argument) != before) fail(name, "changed its argument");
    checkOutcome(name, sufficient, raised, plhs[0], live);
    if (sufficient) {
        mxArray* r = plhs[0];
        if (mxGetClassID(r) != mxDOUBLE_CLASS ||
            standinIsComplex(r) || mxIsSparse(r) || standinNumberOfDimensions(r) != n ||
            !std::equal(d, d + n, standinDimensions(r)))
            fail(name, "did not return a real double array of the argument's dimensions");
        const bool bytes = classid == mxUINT8_CLASS || classid == mxLOGICAL_CLASS;
        for (size_t t = 0; t < count / 64; ++t) {
            const size_t i = t % (rows / 8) * 8, j = t / (rows / 8) % (columns / 8) * 8, p = t / (rows / 8 * (columns / 8));
            const size_t origin = p * rows * columns + j * rows + i;
            double tile[64], expected[64];
            std::uint8_t byteTile[64];
            for (int c = 0; c < 8; ++c)
                for (int e = 0; e < 8; ++e) {
                    tile[e + 8 * c] = elementAsDouble(argument, origin + c * rows + e);
                    if (bytes) byteTile[e + 8 * c] = static_cast<std::uint8_t>(tile[e + 8 * c]);
                }
            const Direction direction = which == 1 ? Direction::inverse : Direction::forward;
            if (bytes) referenceTransform(direction, byteTile, expected);
            else referenceTransform(direction, tile, expected);
            for (int c = 0; c < 8; ++c)
                for (int e = 0; e < 8; ++e) {
                    const double got = mxGetPr(r)[origin + c * rows + e], want = expected[e + 8 * c];
                    if (std::memcmp(&got, &want, 8) != 0) // NaN included: there is one NaN
                        fail(name, "a tile differs from the plain-loop transform");
                }
        }
        standinDestroyArray(r);
    }
    standinDestroyArray(threads);
    standinDestroyArray(argument);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("BLOCKDCT_PLUGIN_DIR");
    for (int k = 0; k < pluginCount; ++k)
        if (!(entries[k] = loadPlugin(dir ? dir : BLOCKDCT_DEFAULT_PLUGIN_DIR, pluginNames[k])))
            fail(pluginNames[k], "cannot load the plug-in");
    for (int k = 0; k < 2; ++k)
        if (!(blockArrayEntries[k] = loadPlugin(dir ? dir : BLOCKDCT_DEFAULT_PLUGIN_DIR, blockArrayPluginNames[k])))
            fail(blockArrayPluginNames[k], "cannot load the plug-in");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size > 0 && data[0] == 0xB1) {
        FuzzedDataProvider blockArrayInput(data + 1, size - 1);
        return fuzzBlockArrays(blockArrayInput);
    }
    FuzzedDataProvider in(data, size);
    const int which = in.ConsumeIntegralInRange(0, pluginCount - 1);
    const char* name = pluginNames[which];
    // pluginNames holds the one-block plug-ins alone, each named _bytes or _reals.
    const bool bytes = endsWith(name, "_bytes");
    const Direction direction = std::strncmp(name, "cosinv", 6) == 0 ? Direction::inverse : Direction::forward;
    const int nrhs = in.ConsumeIntegralInRange(0, 3), nlhs = in.ConsumeIntegralInRange(0, 2);
    mxArray* argument = createArgument(drawShape(in, dimension, 1u << 18), in);
    // The rest of the input fills the data, repeated as needed.
    const std::vector<std::uint8_t> fill = in.ConsumeRemainingBytes<std::uint8_t>();
    for (unsigned char* part : {static_cast<unsigned char*>(mxGetData(argument)),
                                static_cast<unsigned char*>(standinImagData(argument))})
        for (size_t k = 0; part && !fill.empty() && k < standinDataBytes(argument); ++k) part[k] = fill[k % fill.size()] ^ (k / fill.size());

    const std::vector<unsigned char> before = snapshot(argument);
    // The host's own count of the argument's real data decides: it is zero
    // for classes that hold none.
    const bool sufficient = nrhs >= 1 && standinDataBytes(argument) >= (bytes ? 64u : 512u);
    mxArray* plhs[3] = {untouched, untouched, untouched};
    const mxArray* prhs[3] = {argument, argument, argument};
    const int live = standinLiveArrays();
    const int raised = standinCall(entries[which], nlhs, plhs, nrhs, nrhs ? prhs : nullptr);

    if (plhs[1] != untouched || plhs[2] != untouched) fail(name, "wrote past plhs[0]");
    if (snapshot(argument) != before) fail(name, "changed its argument");
    checkOutcome(name, sufficient, raised, plhs[0], live);
    if (sufficient) {
        mxArray* r = plhs[0];
        if (!isRealDouble8x8(r)) fail(name, "did not return one new 8x8 real double matrix");
        double expected[64];
        if (bytes) {
            referenceTransform(direction, static_cast<const std::uint8_t*>(mxGetData(argument)), expected);
        } else {
            double block[64];
            std::memcpy(block, mxGetData(argument), sizeof block);
            referenceTransform(direction, block, expected);
        }
        for (int k = 0; k < 64; ++k) {
            double got = mxGetPr(r)[k];
            if (std::memcmp(&got, &expected[k], 8) != 0)
                fail(name, "result differs from the plain-loop transform");
        }
        standinDestroyArray(r);
    }
    standinDestroyArray(argument);
    return 0;
}
