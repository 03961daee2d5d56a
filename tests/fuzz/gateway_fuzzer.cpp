// libFuzzer target: drives each plug-in's entry point through the stand-in
// host with arbitrary argument counts, classes, dimensions, complexity,
// sparsity and data. Every call must either return a new 8x8 real double
// matrix equal bit for bit to the plain-loop transform of the argument's first
// block (when the argument holds one) or raise "<name>:..." and create nothing
// (when it does not), and must leave the argument unchanged.
//
// The plug-ins are loaded from the directory BLOCKDCT_PLUGIN_DIR names (the
// build's stand-in plug-ins by default).
#include "host_test_support.hpp"
#include "plugin_loader.hpp"
#include "reference_transform.hpp"
#include "standin_host.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

mwSize dimension(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return 0;
    case 1: return in.ConsumeIntegralInRange<mwSize>(1, 9);
    case 2: return in.ConsumeIntegralInRange<mwSize>(1, 80);
    default: return in.ConsumeIntegralInRange<mwSize>(1, 5000);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("BLOCKDCT_PLUGIN_DIR");
    for (int k = 0; k < pluginCount; ++k)
        if (!(entries[k] = loadPlugin(dir ? dir : BLOCKDCT_DEFAULT_PLUGIN_DIR, pluginNames[k])))
            fail(pluginNames[k], "cannot load the plug-in");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int which = in.ConsumeIntegralInRange(0, pluginCount - 1);
    const char* name = pluginNames[which];
    const bool bytes = endsWith(name, "_bytes"), inverse = std::strncmp(name, "cosinv", 6) == 0;
    if (!bytes && !endsWith(name, "_reals")) return 0; // not a one-block plug-in
    const int nrhs = in.ConsumeIntegralInRange(0, 3), nlhs = in.ConsumeIntegralInRange(0, 2);
    const auto classid = static_cast<mxClassID>(in.ConsumeIntegralInRange(0, static_cast<int>(mxOBJECT_CLASS)));
    const bool sparse = in.ConsumeBool();
    const mxComplexity complexity = in.ConsumeBool() ? mxCOMPLEX : mxREAL;

    std::vector<mwSize> dims(in.ConsumeIntegralInRange(0, 4));
    size_t elements = 1;
    for (mwSize& d : dims) {
        d = dimension(in);
        if (elements * d > (1u << 18)) d = 1; // keep each run small
        elements *= d;
    }
    mxArray* argument = sparse ? standinCreateSparse(classid, dims.empty() ? 0 : dims[0], dims.size() > 1 ? dims[1] : 1,
                                                     in.ConsumeIntegralInRange<mwSize>(0, 100), complexity)
                               : standinCreateArray(classid, dims.size(), dims.data(), complexity);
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
    if (!sufficient) {
        if (!raised) fail(name, "accepted an argument without a whole block");
        if (std::strncmp(standinLastErrorId(), name, std::strlen(name)) != 0 || standinLastErrorId()[std::strlen(name)] != ':')
            fail(name, "raised an error under another identifier");
        if (plhs[0] != untouched || standinLiveArrays() != live) fail(name, "created a result while refusing");
    } else {
        if (raised) fail(name, standinLastErrorMessage());
        mxArray* r = plhs[0];
        if (!isRealDouble8x8(r) || standinLiveArrays() != live + 1)
            fail(name, "did not return one new 8x8 real double matrix");
        double expected[64];
        if (bytes) {
            referenceTransform(inverse, static_cast<const std::uint8_t*>(mxGetData(argument)), expected);
        } else {
            double block[64];
            std::memcpy(block, mxGetData(argument), sizeof block);
            referenceTransform(inverse, block, expected);
        }
        for (int k = 0; k < 64; ++k) {
            double got = mxGetPr(r)[k];
            if (!(std::isnan(got) && std::isnan(expected[k])) && std::memcmp(&got, &expected[k], 8) != 0)
                fail(name, "result differs from the plain-loop transform");
        }
        standinDestroyArray(r);
    }
    standinDestroyArray(argument);
    return 0;
}
