// Many threads at once call the core (every path, and the dispatched
// functions) and the four plug-ins through the stand-in host, each on its own
// blocks; every result must be bit-identical to the one computed serially.
// Built also under ThreadSanitizer, which reports any shared state. The
// plug-ins are loaded from the directory BLOCKDCT_PLUGIN_DIR names.
#include "block_transform.hpp"
#include "plugin_loader.hpp"
#include "standin_host.h"
#include "test_support.hpp"
#include "path_table.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int threadCount = 24;
constexpr int blocksPerThread = 48;
constexpr int rounds = 6;

struct Work {
    Block reals;
    ByteBlock bytes;
    Block expected[4]; // forward reals, inverse reals, forward bytes, inverse bytes
};

void transformAll(const blockdct::Transforms& f, const Work& w, Block out[4]) {
    f.forward.reals(w.reals.data(), out[0].data());
    f.inverse.reals(w.reals.data(), out[1].data());
    f.forward.bytes(w.bytes.data(), out[2].data());
    f.inverse.bytes(w.bytes.data(), out[3].data());
}

bool sameBits(const Block& a, const Block& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A per-block plug-in and the slot of Work::expected its result must match.
struct Plugin {
    MexEntry entry;
    int slot;
};

} // namespace

TEST(Concurrency, ManyThreadsGetTheSerialResultsBitForBit) {
    const char* dir = std::getenv("BLOCKDCT_PLUGIN_DIR");
    ASSERT_NE(dir, nullptr) << "BLOCKDCT_PLUGIN_DIR names no directory of plug-ins";
    std::vector<Plugin> plugins;
    for (const char* name : pluginNames) {
        const std::string n = name;
        const bool reals = endsWith(n, "_reals"), bytes = endsWith(n, "_bytes");
        if (!reals && !bytes) continue; // not a one-block plug-in
        const MexEntry entry = loadPlugin(dir, name);
        ASSERT_NE(entry, nullptr) << "cannot load " << name << " from " << dir;
        plugins.push_back({entry, (n.rfind("cosinv", 0) == 0 ? 1 : 0) + (bytes ? 2 : 0)});
    }
    ASSERT_FALSE(plugins.empty());

    const blockdct::Transforms dispatched = {{blockdct::forwardDct8x8, blockdct::forwardDct8x8}, {blockdct::inverseDct8x8, blockdct::inverseDct8x8}};
    std::vector<blockdct::Transforms> paths = {dispatched};
    for (const blockdct::TransformPath& p : blockdct::transformPaths())
        if (p.runsHere()) paths.push_back(p.transforms);

    // Serial results first, from the scalar reference path.
    std::mt19937_64 rng(99);
    std::vector<Work> work(threadCount * blocksPerThread);
    for (size_t n = 0; n < work.size(); ++n) {
        work[n].reals = randomBlock(static_cast<ValueKind>(n % static_cast<int>(ValueKind::count)), rng);
        work[n].bytes = toBytes(randomBlock(ValueKind::bytes, rng));
        transformAll(blockdct::transformPaths().first->transforms, work[n], work[n].expected);
    }

    std::atomic<int> mismatches{0}, calls{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int round = 0; round < rounds; ++round)
                for (int b = 0; b < blocksPerThread; ++b) {
                    const Work& w = work[t * blocksPerThread + b];
                    for (const blockdct::Transforms& f : paths) {
                        Block out[4];
                        transformAll(f, w, out);
                        for (int k = 0; k < 4; ++k) mismatches += !sameBits(out[k], w.expected[k]);
                    }
                    // Through the plug-ins: argument arrays of this thread's own.
                    const mwSize dims[2] = {8, 8};
                    mxArray* reals = standinCreateArray(mxDOUBLE_CLASS, 2, dims, mxREAL);
                    mxArray* bytes = standinCreateArray(mxUINT8_CLASS, 2, dims, mxREAL);
                    std::memcpy(mxGetPr(reals), w.reals.data(), sizeof w.reals);
                    std::memcpy(mxGetData(bytes), w.bytes.data(), sizeof w.bytes);
                    for (const Plugin& p : plugins) {
                        const mxArray* prhs[1] = {p.slot < 2 ? reals : bytes};
                        mxArray* plhs[1] = {nullptr};
                        if (standinCall(p.entry, 1, plhs, 1, prhs) || !plhs[0]) {
                            ++mismatches;
                            continue;
                        }
                        Block out;
                        std::memcpy(out.data(), mxGetPr(plhs[0]), sizeof out);
                        mismatches += !sameBits(out, w.expected[p.slot]);
                        standinDestroyArray(plhs[0]);
                        ++calls;
                    }
                    standinDestroyArray(reals);
                    standinDestroyArray(bytes);
                }
        });
    go = true;
    for (std::thread& t : threads) t.join();

    const int checked = threadCount * blocksPerThread * rounds * static_cast<int>(4 * paths.size() + plugins.size());
    EXPECT_EQ(mismatches.load(), 0) << "of " << checked << " results from " << threadCount << " threads";
    RecordProperty("plugin_calls", calls.load());
}
