// Time per block of the core's transforms on each path, against FFTW's DCT
// plans, plain loops and the flop limit of each vector width, all in one run: on a shared,
// noisy machine only ratios within one run mean much. Every benchmark reads
// its way through the same image's worth of input blocks and writes into a
// few output blocks that stay in L1, as a freshly created MATLAB array would
// be. (Streaming the outputs out through L3 as well made the times depend on
// where the buffers happened to land more than on the code.) At the end a
// markdown table gives the median of each and its ratios to FFTW and to the
// flop limit of the path's width.
#include "block_transform.hpp"
#include "coefficient_table.hpp"
#include "flop_limit.hpp"
#include "path_table.hpp"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

namespace {

using blockdct::dctMatrix;

constexpr std::size_t blockCount = 4096; // a 512 x 512 image
constexpr std::size_t outputCount = 16;

enum class Dir { forward, inverse };
const char* dirName(Dir d) { return d == Dir::forward ? "forward" : "inverse"; }

template <class Element>
const char* elementName() {
    return sizeof(Element) == 1 ? "byte" : "double";
}

// Blocks in FFTW's allocation, so that every block has the alignment its plans
// were made for.
template <class T>
struct Blocks {
    T* data;
    explicit Blocks(std::size_t count = blockCount) : data(static_cast<T*>(fftw_malloc(sizeof(T) * 64 * count))) {}
    Blocks(const Blocks&) = delete;
    ~Blocks() { fftw_free(data); }
    T* block(std::size_t n) { return data + 64 * n; }
};

struct WorkingSet {
    Blocks<std::uint8_t> bytes;
    Blocks<double> reals, output{outputCount};
    WorkingSet() {
        std::mt19937 rng(1);
        for (std::size_t k = 0; k < 64 * blockCount; ++k) {
            bytes.data[k] = static_cast<std::uint8_t>(rng() % 256);
            reals.data[k] = bytes.data[k];
        }
    }
    template <class Element>
    const Element* input(std::size_t n) {
        if constexpr (std::is_same_v<Element, double>) return reals.block(n);
        else return bytes.block(n);
    }
};

WorkingSet& workingSet() {
    static WorkingSet set;
    return set;
}

template <class Element, class Transform>
void timeBlocks(benchmark::State& state, Transform transform) {
    WorkingSet& set = workingSet();
    std::size_t n = 0;
    for (auto _ : state) {
        transform(set.input<Element>(n), set.output.block(n % outputCount));
        n = (n + 1) % blockCount;
    }
    benchmark::DoNotOptimize(set.output.data);
    benchmark::ClobberMemory();
}

// FFTW's REDFT10 is the unnormalised DCT-II (twice the sum, per dimension) and
// REDFT01 its unnormalised inverse; these scale factors make both orthonormal.
// FFTW's row-major 8x8 is our column-major block transposed, and transposing
// commutes with the 2-D transform, so the memory layouts agree.
struct FftwPlans {
    double forwardScale[64], inverseScale[64];
    double* scratch = fftw_alloc_real(64);
    fftw_plan forward, inverse;
    FftwPlans() {
        WorkingSet& set = workingSet();
        std::vector<double> saved(set.reals.data, set.reals.data + 64); // FFTW_MEASURE overwrites
        forward = fftw_plan_r2r_2d(8, 8, set.reals.data, set.output.data, FFTW_REDFT10, FFTW_REDFT10, FFTW_MEASURE);
        inverse = fftw_plan_r2r_2d(8, 8, set.reals.data, set.output.data, FFTW_REDFT01, FFTW_REDFT01, FFTW_MEASURE);
        std::copy(saved.begin(), saved.end(), set.reals.data);
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b) {
                forwardScale[8 * a + b] = (a ? 0.25 : std::sqrt(1.0 / 32)) * (b ? 0.25 : std::sqrt(1.0 / 32));
                inverseScale[8 * a + b] = (a ? 0.25 : std::sqrt(1.0 / 8)) * (b ? 0.25 : std::sqrt(1.0 / 8));
            }
    }
    void run(Dir dir, const double* x, double* y) {
        if (dir == Dir::forward) {
            fftw_execute_r2r(forward, const_cast<double*>(x), y);
            for (int k = 0; k < 64; ++k) y[k] *= forwardScale[k];
        } else {
            for (int k = 0; k < 64; ++k) scratch[k] = x[k] * inverseScale[k];
            fftw_execute_r2r(inverse, scratch, y);
        }
    }
    void run(Dir dir, const std::uint8_t* x, double* y) {
        if (dir == Dir::forward) {
            for (int k = 0; k < 64; ++k) scratch[k] = x[k];
            fftw_execute_r2r(forward, scratch, y);
            for (int k = 0; k < 64; ++k) y[k] *= forwardScale[k];
        } else {
            for (int k = 0; k < 64; ++k) scratch[k] = x[k] * inverseScale[k];
            fftw_execute_r2r(inverse, scratch, y);
        }
    }
};

FftwPlans& fftwPlans() {
    static FftwPlans plans;
    return plans;
}

// C*X*C' (or C'*Y*C) as two plain matrix products.
template <class Element>
void plainLoops(Dir dir, const Element* x, double* y) {
    auto c = [dir](int a, int b) { return dir == Dir::forward ? dctMatrix[a][b] : dctMatrix[b][a]; };
    double t[64];
    for (int u = 0; u < 8; ++u)
        for (int j = 0; j < 8; ++j) {
            double sum = 0;
            for (int i = 0; i < 8; ++i) sum += c(u, i) * x[i + 8 * j];
            t[u + 8 * j] = sum;
        }
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            double sum = 0;
            for (int j = 0; j < 8; ++j) sum += t[u + 8 * j] * c(v, j);
            y[u + 8 * v] = sum;
        }
}

template <class Element>
using Transform = void (*)(const Element*, double*);

template <class Element>
Transform<Element> pathTransform(Dir dir, const blockdct::Transforms& f);
template <>
Transform<std::uint8_t> pathTransform(Dir dir, const blockdct::Transforms& f) {
    return dir == Dir::forward ? f.forward.bytes : f.inverse.bytes;
}
template <>
Transform<double> pathTransform(Dir dir, const blockdct::Transforms& f) {
    return dir == Dir::forward ? f.forward.reals : f.inverse.reals;
}

template <class Element>
Transform<Element> publicTransform(Dir dir) {
    return dir == Dir::forward ? static_cast<Transform<Element>>(blockdct::forwardDct8x8)
                               : static_cast<Transform<Element>>(blockdct::inverseDct8x8);
}

// The peers compute the same transform: a wrong plan or scale shows up here.
bool peersAgree() {
    WorkingSet& set = workingSet();
    double ours[64], theirs[64];
    double worst = 0;
    for (Dir dir : {Dir::forward, Dir::inverse}) {
        publicTransform<double>(dir)(set.reals.block(1), ours);
        fftwPlans().run(dir, set.reals.block(1), theirs);
        for (int k = 0; k < 64; ++k) worst = std::max(worst, std::fabs(ours[k] - theirs[k]));
        plainLoops(dir, set.bytes.block(1), theirs);
        for (int k = 0; k < 64; ++k) worst = std::max(worst, std::fabs(ours[k] - theirs[k]));
    }
    if (worst > 1e-9) std::fprintf(stderr, "peers disagree with the core by %g\n", worst);
    return worst <= 1e-9;
}

const char* const peerNames[] = {"dispatched", "fftw", "loops"};

std::string benchmarkName(Dir dir, const char* element, const char* variant) {
    return std::string(dirName(dir)) + "/" + element + "/" + variant;
}

template <class Element>
void registerTransforms(Dir dir) {
    const char* element = elementName<Element>();
    for (const blockdct::TransformPath& path : blockdct::transformPaths()) {
        benchmark::RegisterBenchmark(benchmarkName(dir, element, path.name).c_str(),
                                     [dir, &path](benchmark::State& state) {
                                         if (!path.runsHere()) {
                                             state.SkipWithError("path not available on this CPU");
                                             return;
                                         }
                                         timeBlocks<Element>(state, pathTransform<Element>(dir, path.transforms));
                                     });
    }
    benchmark::RegisterBenchmark(benchmarkName(dir, element, "dispatched").c_str(), [dir](benchmark::State& state) {
        timeBlocks<Element>(state, publicTransform<Element>(dir));
    });
    benchmark::RegisterBenchmark(benchmarkName(dir, element, "fftw").c_str(), [dir](benchmark::State& state) {
        FftwPlans& plans = fftwPlans();
        timeBlocks<Element>(state, [&plans, dir](const Element* x, double* y) { plans.run(dir, x, y); });
    });
    benchmark::RegisterBenchmark(benchmarkName(dir, element, "loops").c_str(), [dir](benchmark::State& state) {
        timeBlocks<Element>(state, [dir](const Element* x, double* y) { plainLoops(dir, x, y); });
    });
}

// The flop limit of each vector width (flop_limit.hpp), and the width of each
// path, against whose limit the table sets it.
struct FlopLimit {
    int bits;
    void (*block)(const double*, double*);
    bool (*runsHere)();
    const char* instructions;
};
const FlopLimit flopLimits[] = {
    {64, flopLimit64, [] { return true; }, "1024 mulsd + 896 addsd"},
    {128, flopLimit128, [] { return true; }, "512 mulpd + 448 addpd"},
    {256, flopLimit256, [] { return bool(__builtin_cpu_supports("avx")); }, "256 vmulpd + 224 vaddpd"},
#if BLOCKDCT_FLOP_LIMIT_512
    {512, flopLimit512, [] { return bool(__builtin_cpu_supports("avx512f")); }, "128 vmulpd + 112 vaddpd, zmm"},
#endif
};
std::string flopLimitName(int bits) { return "flop-limit/" + std::to_string(bits); }

int pathBits(const std::string& path) {
    if (path == "scalar") return 64;
    if (path == "sse2") return 128;
    if (path == "avx512") return 512;
    return path == "dispatched" ? pathBits(blockdct::dispatchedPath().name) : 256;
}

void registerAll() {
    for (Dir dir : {Dir::forward, Dir::inverse}) {
        registerTransforms<double>(dir);
        registerTransforms<std::uint8_t>(dir);
    }
    for (const FlopLimit& limit : flopLimits)
        benchmark::RegisterBenchmark(flopLimitName(limit.bits).c_str(), [&limit](benchmark::State& state) {
            if (!limit.runsHere()) {
                state.SkipWithError("this CPU lacks the instructions");
                return;
            }
            alignas(64) static double chains[64];
            timeBlocks<double>(state, [&limit](const double* x, double*) { limit.block(x, chains); });
        });
}

// Prints Google Benchmark's usual lines, then the table of medians and ratios.
class RatioReporter : public benchmark::ConsoleReporter {
    // Median if repeated, else the one run; CPU time: on a shared core, the
    // time others take from the thread does not count.
    std::map<std::string, double> nsPerBlock;

public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string& name = run.run_name.function_name;
            if (median || (run.run_type == Run::RT_Iteration && !nsPerBlock.count(name)))
                nsPerBlock[name] = run.GetAdjustedCPUTime() * unitInNs(run.time_unit);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\n| transform | input | implementation | ns/block | FFTW time / this | this / flop limit of its width |\n"
            << "|---|---|---|---:|---:|---:|\n";
        std::vector<const char*> variants;
        for (const blockdct::TransformPath& path : blockdct::transformPaths()) variants.push_back(path.name);
        variants.insert(variants.end(), std::begin(peerNames), std::end(peerNames));
        for (Dir dir : {Dir::forward, Dir::inverse})
            for (const char* element : {"double", "byte"}) {
                const double fftw = lookup(benchmarkName(dir, element, "fftw"));
                for (const char* variant : variants) {
                    const double ns = lookup(benchmarkName(dir, element, variant));
                    const bool ours = std::string(variant) != "fftw" && std::string(variant) != "loops";
                    const int bits = ours ? pathBits(variant) : 0;
                    out << "| " << dirName(dir) << " | " << element << " | " << variant
                        << (std::string(variant) == "dispatched" ? std::string(" (") + blockdct::dispatchedPath().name + ")"
                                                                 : std::string())
                        << " | " << number(ns, "%.1f") << " | " << number(fftw / ns, "%.2f") << " | "
                        << (ours ? number(ns / lookup(flopLimitName(bits)), "%.2f") + " (" + std::to_string(bits) + "-bit)"
                                 : std::string())
                        << " |\n";
                }
            }
        for (const FlopLimit& limit : flopLimits)
            out << "| | | flop limit, " << limit.bits << "-bit (" << limit.instructions << ") | "
                << number(lookup(flopLimitName(limit.bits)), "%.1f") << " | | |\n";
        out.flush();
    }

private:
    static double unitInNs(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond: return 1e9;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kMicrosecond: return 1e3;
        default: return 1;
        }
    }
    double lookup(const std::string& name) const {
        auto found = nsPerBlock.find(name);
        return found == nsPerBlock.end() ? NAN : found->second;
    }
    static std::string number(double v, const char* format) {
        if (!std::isfinite(v)) return "n/a";
        char text[32];
        std::snprintf(text, sizeof text, format, v);
        return text;
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!peersAgree()) return 1;
    registerAll();
    // For the JSON file (--benchmark_out=FILE --benchmark_out_format=json): the
    // path the public functions take here.
    benchmark::AddCustomContext("dispatched", blockdct::dispatchedPath().name);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
