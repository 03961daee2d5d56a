// Many threads at once call the core (every path, and the dispatched
// functions) and the four plug-ins through the stand-in host, each on its own
// blocks; every result must be bit-identical to the one computed serially.
// Built also under ThreadSanitizer, which reports any shared state.
//
// usage: concurrency_tests <directory of the stand-in plug-ins>
#include "block_transform.hpp"
#include "plugin_loader.hpp"
#include "standin_host.h"
#include "test_support.hpp"
#include "transform_paths.hpp"

#include <atomic>
#include <cstdio>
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
    f.forwardReals(w.reals.data(), out[0].data());
    f.inverseReals(w.reals.data(), out[1].data());
    f.forwardBytes(w.bytes.data(), out[2].data());
    f.inverseBytes(w.bytes.data(), out[3].data());
}

bool sameBits(const Block& a, const Block& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <plug-in directory>\n", argv[0]);
        return 2;
    }
    MexEntry entries[4];
    for (int k = 0; k < 4; ++k)
        if (!(entries[k] = loadPlugin(argv[1], pluginNames[k]))) {
            std::printf("FAILED: cannot load %s\n", pluginNames[k]);
            return 1;
        }

    const blockdct::Transforms dispatched = {forwardDct8x8, forwardDct8x8, inverseDct8x8, inverseDct8x8};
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
                    for (int k = 0; k < 4; ++k) {
                        const mxArray* prhs[1] = {k < 2 ? reals : bytes};
                        mxArray* plhs[1] = {nullptr};
                        if (standinCall(entries[k], 1, plhs, 1, prhs) || !plhs[0]) {
                            ++mismatches;
                            continue;
                        }
                        Block out;
                        std::memcpy(out.data(), mxGetPr(plhs[0]), sizeof out);
                        mismatches += !sameBits(out, w.expected[k]);
                        standinDestroyArray(plhs[0]);
                        ++calls;
                    }
                    standinDestroyArray(reals);
                    standinDestroyArray(bytes);
                }
        });
    go = true;
    for (std::thread& t : threads) t.join();

    const int checked = threadCount * blocksPerThread * rounds * 4 * static_cast<int>(paths.size() + 1);
    std::printf("%d threads, %zu paths and the plug-ins, %d plug-in calls\n", threadCount, paths.size(), calls.load());
    std::printf("concurrent results: %d passed, %d failed\n", checked - mismatches.load(), mismatches.load());
    return mismatches == 0 ? 0 : 1;
}
