// Time per block of every path this CPU runs, and of the public functions,
// with nothing but the standard library: built for x86-64 and for the win32
// plug-ins' own target (run under wine), so that both can be timed side by
// side in one run (bench/run.sh). The working set is core_benchmark's: 4,096
// input blocks read in turn, 16 output blocks that stay in L1. Rounds of all
// variants are interleaved in a shuffled order; each figure is the median
// over the rounds.
//
// usage: block_timing [ROUNDS]    prints: transform input variant ns/block, then
//                                  dispatched-path NAME (the path the public functions take)
#include "block_transform.hpp"
#include "path_table.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t blockCount = 4096, outputCount = 16;

struct Variant {
    std::string name;
    void (*bytes)(const std::uint8_t*, double*);
    void (*reals)(const double*, double*);
    bool onBytes;
    std::vector<double> nsPerBlock;
};

struct WorkingSet {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(64 * blockCount);
    std::vector<double> reals = std::vector<double>(64 * blockCount), output = std::vector<double>(64 * outputCount);
};

double timeOnce(const Variant& v, WorkingSet& set) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t n = 0; n < blockCount; ++n) {
        double* y = &set.output[64 * (n % outputCount)];
        if (v.onBytes) v.bytes(&set.bytes[64 * n], y);
        else v.reals(&set.reals[64 * n], y);
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / blockCount;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    WorkingSet set;
    std::mt19937 rng(1);
    for (std::size_t k = 0; k < set.bytes.size(); ++k) set.reals[k] = set.bytes[k] = static_cast<std::uint8_t>(rng() % 256);

    std::vector<Variant> variants;
    auto add = [&](const std::string& name, const blockdct::Transforms& f) {
        for (bool onBytes : {false, true}) {
            variants.push_back({"forward " + std::string(onBytes ? "byte " : "double ") + name, f.forward.bytes,
                                f.forward.reals, onBytes, {}});
            variants.push_back({"inverse " + std::string(onBytes ? "byte " : "double ") + name, f.inverse.bytes,
                                f.inverse.reals, onBytes, {}});
        }
    };
    for (const blockdct::TransformPath& path : blockdct::transformPaths())
        if (path.runsHere()) add(path.name, path.transforms);
    add("dispatched", {{blockdct::forwardDct8x8, blockdct::forwardDct8x8}, {blockdct::inverseDct8x8, blockdct::inverseDct8x8}});

    std::vector<std::size_t> order(variants.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    for (Variant& v : variants) timeOnce(v, set); // warm up
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(order.begin(), order.end(), rng);
        for (std::size_t k : order) variants[k].nsPerBlock.push_back(timeOnce(variants[k], set));
    }
    for (Variant& v : variants) {
        std::nth_element(v.nsPerBlock.begin(), v.nsPerBlock.begin() + rounds / 2, v.nsPerBlock.end());
        std::printf("%s %.1f\n", v.name.c_str(), v.nsPerBlock[rounds / 2]);
    }
    std::printf("dispatched-path %s\n", blockdct::dispatchedPath().name);
    return 0;
}
