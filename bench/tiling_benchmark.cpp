// The whole-array layer: where threads start to pay, and at 8192 x 8192 how
// close it comes to the machine's copy bandwidth with the same threads.
//
//   threads/<size>/<threads>   a size x size double image into a fresh output
//                              (allocated and freed every time, as a host does),
//                              with exactly that many threads (the layer's
//                              small-array rule bypassed)
//   layer/<size>/<threads>     the same through the layer as it is (its rule
//                              for threads, its kept workers); layer/rowMajor/
//                              the same with both sides row-major
//   oneThread/layer/<size>     the layer on the caller's thread, a size x size
//                              double image into an output written before
//   oneThread/floor/<size>     what no layer can do without: the core's
//                              dispatched transform on every tile, taken from
//                              and written to contiguous 64-double blocks,
//                              plus a memcpy of the image's bytes (the layer's
//                              own work is the rest: gathering each tile, the
//                              run buffer, the strided stores)
//   layouts/<type>/<size>/<xo> the layer on the caller's thread, double or
//                              uint8 in, into an output written before; xo:
//                              0 both column-major, 1 the output row-major,
//                              2 the input, 3 both; beside it copy/<type>/<size>, a
//                              memcpy of the input's bytes and of the
//                              output's
//   layouts/<type>/padded/<size>/<xo>  the same with each side's lines
//                              size + 8 elements apart (a line stride that is
//                              no power of two)
//   transpose/<size>/<block>/<staged>  what a layout that transposes
//                              cannot do without: a size x size double
//                              image copied into an output written before,
//                              in the same layout (block 0) or transposed
//                              in squares of block x block tiles (8 as
//                              the layer takes them; 256: no squares), in
//                              runs of up to 8 tiles along the output's
//                              lines, each tile through registers, stored
//                              where it goes or (staged 1) through a run
//                              buffer as the layer's streamed outputs are;
//                              16-byte loads and stores, streamed where the
//                              layer's would be
//   forms/<type>/<xy>/<path>   a path's strided forms alone on 64 blocks
//                              in turn (in L1), each into its own 64
//                              doubles: bit 0 the form into rows (else
//                              into columns), bit 1 the input read as
//                              row-major (else column-major); path: its
//                              place in transformPaths() (slowest first),
//                              for every path that runs here
//   bandwidth/...               8192 x 8192, double or uint8 in, into an output
//                              written before, against memcpy of the same
//                              bytes in and out over the same threads; the
//                              rowMajor/ rows with both sides row-major
//   oneBlock/layer/<xo>        one 8 x 8 block through the layer (layouts as
//                              above), against oneBlock/core, the public
//                              function on the same block: what a binding's
//                              one-block call pays the layer
// Figures are per call; the bandwidth rows report bytes in + out per second.
#include "block_array.hpp"
#include "block_transform.hpp"
#include "floating_point_mode.hpp"
#include "path_table.hpp"
#include "worker_pool.hpp"

#include <benchmark/benchmark.h>

#include <emmintrin.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// Runs work(first, end) over [0, count) split evenly over the threads.
template <class Work>
void onThreads(unsigned threads, std::size_t count, Work work) {
    std::vector<std::thread> workers;
    auto start = [&](unsigned i) { return count / threads * i + std::min<std::size_t>(i, count % threads); };
    for (unsigned i = 1; i < threads; ++i) workers.emplace_back(work, start(i), start(i + 1));
    work(start(0), start(1));
    for (auto& w : workers) w.join();
}

template <class T>
std::vector<T> randomImage(std::size_t elements) {
    std::vector<T> image(elements);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(0, 255);
    for (T& x : image) x = static_cast<T>(value(rng));
    return image;
}

// Tiles in strips of as many rows as a thread would get: the layer with its
// threshold bypassed, one strip range per thread.
void runWithThreads(const double* in, double* out, std::size_t size, unsigned threads) {
    const std::size_t strips = size / 8;
    onThreads(threads, strips, [&](std::size_t first, std::size_t end) {
        const blockdct::BlockArray a = blockdct::columnMajorArray(size, 8 * (end - first));
        if (end > first) blockdct::forwardDctBlocks(in + 8 * size * first, out + 8 * size * first, a, 1);
    });
}

void threadsPay(benchmark::State& state) {
    const std::size_t size = state.range(0);
    const unsigned threads = static_cast<unsigned>(state.range(1));
    const std::vector<double> image = randomImage<double>(size * size);
    for (auto _ : state) {
        double* out = static_cast<double*>(std::malloc(size * size * sizeof(double)));
        runWithThreads(image.data(), out, size, threads);
        benchmark::DoNotOptimize(out[0]);
        std::free(out);
    }
    state.counters["ns_per_tile"] = benchmark::Counter(double(size * size / 64) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A size x size array, each side column-major or row-major, its lines
// leading elements apart (0: size).
blockdct::BlockArray squareArray(std::size_t size, bool inRowMajor, bool outRowMajor, std::size_t leading = 0) {
    blockdct::BlockArray a;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(leading ? leading : size);
    a.axes[0] = {size, inRowMajor ? n : 1, outRowMajor ? n : 1};
    a.axes[1] = {size, inRowMajor ? 1 : n, outRowMajor ? 1 : n};
    return a;
}

template <bool rowMajor>
void layer(benchmark::State& state) {
    const std::size_t size = state.range(0);
    const unsigned threads = static_cast<unsigned>(state.range(1));
    const std::vector<double> image = randomImage<double>(size * size);
    const blockdct::BlockArray a = squareArray(size, rowMajor, rowMajor);
    for (auto _ : state) {
        double* out = static_cast<double*>(std::malloc(size * size * sizeof(double)));
        blockdct::forwardDctBlocks(image.data(), out, a, threads);
        benchmark::DoNotOptimize(out[0]);
        std::free(out);
    }
    state.counters["threads_used"] = blockdct::threadsFor(size * size / 64, threads);
}

void oneThreadLayer(benchmark::State& state) {
    const std::size_t size = state.range(0);
    const std::vector<double> image = randomImage<double>(size * size);
    std::vector<double> out(size * size, 1.0);
    const blockdct::BlockArray a = blockdct::columnMajorArray(size, size);
    for (auto _ : state) {
        blockdct::forwardDctBlocks(image.data(), out.data(), a, 1);
        benchmark::DoNotOptimize(out[0]);
    }
    state.counters["ns_per_tile"] = benchmark::Counter(double(size * size / 64) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void oneThreadFloor(benchmark::State& state) {
    const std::size_t size = state.range(0);
    const std::vector<double> blocks = randomImage<double>(size * size); // tile k at 64*k
    std::vector<double> out(size * size, 1.0), copy(size * size, 1.0);
    const auto transform = blockdct::dispatchedPath().transforms.forward.reals;
    const blockdct::DefaultFloatingPointMode mode;
    for (auto _ : state) {
        for (std::size_t k = 0; k < size * size; k += 64) transform(blocks.data() + k, out.data() + k);
        std::memcpy(copy.data(), blocks.data(), size * size * sizeof(double));
        benchmark::DoNotOptimize(out[0]);
        benchmark::DoNotOptimize(copy[0]);
    }
    state.counters["ns_per_tile"] = benchmark::Counter(double(size * size / 64) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(1): bit 1 the input row-major, bit 0 the output.
template <class T, std::size_t padding = 0>
void layouts(benchmark::State& state) {
    const std::size_t size = state.range(0), leading = size + padding;
    const std::vector<T> image = randomImage<T>(size * leading);
    std::vector<double> out(size * leading, 1.0);
    const blockdct::BlockArray a = squareArray(size, state.range(1) & 2, state.range(1) & 1, leading);
    for (auto _ : state) {
        blockdct::forwardDctBlocks(image.data(), out.data(), a, 1);
        benchmark::DoNotOptimize(out[0]);
    }
    state.counters["ns_per_tile"] = benchmark::Counter(double(size * size / 64) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class T>
void copy(benchmark::State& state) {
    const std::size_t size = state.range(0);
    const std::vector<T> image = randomImage<T>(size * size);
    const std::vector<double> from(size * size, 1.0);
    std::vector<double> to(size * size);
    std::vector<T> inCopy(size * size);
    for (auto _ : state) {
        std::memcpy(inCopy.data(), image.data(), size * size * sizeof(T));
        std::memcpy(to.data(), from.data(), size * size * sizeof(double));
        benchmark::DoNotOptimize(inCopy[0]);
        benchmark::DoNotOptimize(to[0]);
    }
    state.counters["ns_per_tile"] = benchmark::Counter(double(size * size / 64) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Stores two doubles, streamed or not.
inline void store2(double* p, __m128d v, bool streaming) {
    if (streaming) _mm_stream_pd(p, v);
    else _mm_storeu_pd(p, v);
}

// The 8 x 8 tile at in (lines inLine apart) into out (lines outLine apart),
// transposed: 2 x 2 squares exchanged through registers.
inline void transposeTile(const double* in, std::ptrdiff_t inLine, double* out, std::ptrdiff_t outLine, bool streaming) {
    for (int c = 0; c < 8; c += 2)
        for (int r = 0; r < 8; r += 2) {
            const __m128d a = _mm_loadu_pd(in + inLine * r + c), b = _mm_loadu_pd(in + inLine * (r + 1) + c);
            store2(out + outLine * c + r, _mm_unpacklo_pd(a, b), streaming);
            store2(out + outLine * (c + 1) + r, _mm_unpackhi_pd(a, b), streaming);
        }
}

void transpose(benchmark::State& state) {
    const std::size_t size = state.range(0), block = state.range(1);
    const bool staged = state.range(2);
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(size), b = static_cast<std::ptrdiff_t>(8 * block);
    const std::vector<double> image = randomImage<double>(size * size);
    std::vector<double> out(size * size, 1.0);
    const bool streaming = size * size * sizeof(double) >= (std::size_t(16) << 20); // the layer's rule
    double run[8 * 64];
    for (auto _ : state) {
        const double* in = image.data();
        double* o = out.data();
        if (block == 0) {
            for (std::size_t i = 0; i < size * size; i += 2) store2(o + i, _mm_loadu_pd(in + i), streaming);
        } else {
            for (std::ptrdiff_t c0 = 0; c0 < n; c0 += b)
                for (std::ptrdiff_t r0 = 0; r0 < n; r0 += b)
                    for (std::ptrdiff_t c = c0; c < std::min(n, c0 + b); c += 8)
                        for (std::ptrdiff_t r = r0; r < std::min(n, r0 + b); r += 64) {
                            // A run of up to 8 tiles along the output's lines.
                            const std::ptrdiff_t count = std::min<std::ptrdiff_t>(64, std::min(n, r0 + b) - r);
                            for (std::ptrdiff_t k = 0; k < count; k += 8) {
                                if (staged) transposeTile(in + n * (r + k) + c, n, run + k, 64, false);
                                else transposeTile(in + n * (r + k) + c, n, o + n * c + r + k, n, streaming);
                            }
                            if (staged)
                                for (std::ptrdiff_t l = 0; l < 8; ++l)
                                    for (std::ptrdiff_t i = 0; i < count; i += 2)
                                        store2(o + n * (c + l) + r + i, _mm_loadu_pd(run + 64 * l + i), streaming);
                        }
        }
        if (streaming) _mm_sfence();
        benchmark::DoNotOptimize(o[0]);
    }
    state.counters["ns_per_tile"] = benchmark::Counter(double(size * size / 64) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class T>
void forms(benchmark::State& state) {
    const bool intoRows = state.range(0) & 1, inRows = state.range(0) & 2;
    constexpr std::size_t blocks = 64;
    const std::vector<T> in = randomImage<T>(64 * blocks);
    std::vector<double> out(64 * blocks);
    const blockdct::Transforms& path = blockdct::transformPaths().begin()[state.range(1)].transforms;
    const blockdct::StridedForms form = intoRows ? path.forward.intoRows : path.forward.intoColumns;
    const std::ptrdiff_t row = inRows ? 8 : 1, column = inRows ? 1 : 8;
    const blockdct::DefaultFloatingPointMode mode;
    for (auto _ : state) {
        for (std::size_t k = 0; k < blocks; ++k) {
            if constexpr (std::is_same_v<T, double>) form.reals(in.data() + 64 * k, row, column, out.data() + 64 * k, 8);
            else form.bytes(in.data() + 64 * k, row, column, out.data() + 64 * k, 8);
        }
        benchmark::DoNotOptimize(out[0]);
    }
    state.counters["ns_per_tile"] = benchmark::Counter(double(blocks) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void oneBlockLayer(benchmark::State& state) {
    const std::vector<double> block = randomImage<double>(64);
    std::vector<double> out(64);
    const blockdct::BlockArray a = squareArray(8, state.range(0) & 2, state.range(0) & 1);
    for (auto _ : state) {
        blockdct::forwardDctBlocks(block.data(), out.data(), a, 0);
        benchmark::DoNotOptimize(out[0]);
    }
}

void oneBlockCore(benchmark::State& state) {
    const std::vector<double> block = randomImage<double>(64);
    std::vector<double> out(64);
    for (auto _ : state) {
        blockdct::forwardDct8x8(block.data(), out.data());
        benchmark::DoNotOptimize(out[0]);
    }
}

constexpr std::size_t big = 8192;

template <class T, bool rowMajor>
void bandwidth(benchmark::State& state) {
    const unsigned threads = static_cast<unsigned>(state.range(0));
    const std::vector<T> image = randomImage<T>(big * big);
    std::vector<double> out(big * big, 1.0);
    const blockdct::BlockArray a = squareArray(big, rowMajor, rowMajor);
    for (auto _ : state) {
        blockdct::forwardDctBlocks(image.data(), out.data(), a, threads);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetBytesProcessed(state.iterations() * big * big * (sizeof(T) + sizeof(double)));
}

void memcpyBandwidth(benchmark::State& state) {
    const unsigned threads = static_cast<unsigned>(state.range(0));
    const std::vector<double> image = randomImage<double>(big * big);
    std::vector<double> out(big * big, 1.0);
    for (auto _ : state) {
        onThreads(threads, big * big, [&](std::size_t first, std::size_t end) {
            std::memcpy(out.data() + first, image.data() + first, (end - first) * sizeof(double));
        });
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetBytesProcessed(state.iterations() * big * big * 2 * sizeof(double));
}

void threadArgs(benchmark::internal::Benchmark* b) {
    for (long size : {64, 128, 256, 512, 1024, 2048})
        for (long threads : {1, 2, 4, 8, 14}) b->Args({size, threads});
}

void transposeArgs(benchmark::internal::Benchmark* b) {
    for (long size : {256, 512, 1024, 2048}) {
        b->Args({size, 0, 0});
        for (long block : {8, 256})
            for (long staged : {0, 1}) b->Args({size, block, staged});
    }
}

void bandwidthArgs(benchmark::internal::Benchmark* b) {
    for (long threads : {1, 8, 14}) b->Arg(threads);
}

// Every path that runs here, not only the dispatched one, so that a form can
// be compared across the instruction sets on one machine.
void formArgs(benchmark::internal::Benchmark* b) {
    const blockdct::PathTable paths = blockdct::transformPaths();
    for (long path = 0; path < long(paths.count); ++path)
        if (paths.begin()[path].runsHere())
            for (long xy : {0, 1, 2, 3}) b->Args({xy, path});
}

void layoutArgs(benchmark::internal::Benchmark* b) {
    for (long size : {256, 512, 1024, 2048})
        for (long layout : {0, 1, 2, 3}) b->Args({size, layout});
}

BENCHMARK(threadsPay)->Name("threads")->Apply(threadArgs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(layer<false>)->Name("layer")->ArgsProduct({{256, 512, 1024, 2048}, {0, 1, 2, 4, 8, 14}})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(layer<true>)->Name("layer/rowMajor")->ArgsProduct({{256, 512, 1024, 2048}, {0, 1, 2, 4, 8, 14}})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(oneThreadLayer)->Name("oneThread/layer")->Arg(512)->Arg(2048)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(oneThreadFloor)->Name("oneThread/floor")->Arg(512)->Arg(2048)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(layouts<double>)->Name("layouts/double")->Apply(layoutArgs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(layouts<std::uint8_t>)->Name("layouts/uint8")->Apply(layoutArgs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(layouts<double, 8>)->Name("layouts/double/padded")->Apply(layoutArgs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(layouts<std::uint8_t, 8>)->Name("layouts/uint8/padded")->Apply(layoutArgs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(transpose)->Apply(transposeArgs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(copy<double>)->Name("copy/double")->Arg(256)->Arg(512)->Arg(1024)->Arg(2048)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(copy<std::uint8_t>)->Name("copy/uint8")->Arg(256)->Arg(512)->Arg(1024)->Arg(2048)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(forms<double>)->Name("forms/double")->Apply(formArgs);
BENCHMARK(forms<std::uint8_t>)->Name("forms/uint8")->Apply(formArgs);
BENCHMARK(oneBlockLayer)->Name("oneBlock/layer")->DenseRange(0, 3);
BENCHMARK(oneBlockCore)->Name("oneBlock/core");
BENCHMARK(bandwidth<double, false>)->Name("bandwidth/double")->Apply(bandwidthArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bandwidth<std::uint8_t, false>)->Name("bandwidth/uint8")->Apply(bandwidthArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bandwidth<double, true>)->Name("bandwidth/rowMajor/double")->Apply(bandwidthArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bandwidth<std::uint8_t, true>)->Name("bandwidth/rowMajor/uint8")->Apply(bandwidthArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(memcpyBandwidth)->Name("bandwidth/memcpy")->Apply(bandwidthArgs)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
