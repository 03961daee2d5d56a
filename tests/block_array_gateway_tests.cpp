// cosfwd_blocks and cosinv_blocks through the stand-in host, loaded the way a
// host loads them: for arrays of every accepted class and shape and for
// thread counts 1, 2, 7 and the machine's, every tile of the result must be
// bit for bit what the block plug-ins return for that tile; every refused
// argument must raise "<name>:<reason>", create nothing and leave the
// argument alone. Built natively (dlopen) and for win32 (the .mexw32 files
// under wine).
//
// The plug-ins are loaded from the directory BLOCKDCT_PLUGIN_DIR names.
#include "array_elements.hpp"
#include "host_test_support.hpp"
#include "plugin_loader.hpp"
#include "process_threads.hpp"
#include "standin_host.h"
#include "thread_start_limit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <chrono>
#include <dlfcn.h>
#include <fstream>
#include <sched.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>
#endif

namespace {

MexEntry entryOf(const char* name) {
    const char* dir = std::getenv("BLOCKDCT_PLUGIN_DIR");
    MexEntry entry = dir ? loadPlugin(dir, name) : nullptr;
    if (!entry) ADD_FAILURE() << "cannot load " << name << " from BLOCKDCT_PLUGIN_DIR=" << (dir ? dir : "(unset)");
    return entry;
}

struct Direction {
    const char* blocks;
    const char* reals;
    const char* bytes;
};
const Direction directions[] = {{"cosfwd_blocks", "cosfwd_reals", "cosfwd_bytes"},
                                {"cosinv_blocks", "cosinv_reals", "cosinv_bytes"}};

mxArray* full(mxClassID c, std::vector<mwSize> dims, mxComplexity flag = mxREAL) {
    return standinCreateArray(c, dims.size(), dims.data(), flag);
}

mxArray* scalar(double v, mxClassID c = mxDOUBLE_CLASS) {
    mxArray* a = full(c, {1, 1});
    if (!setElement(a, 0, v)) ADD_FAILURE() << "class " << c << " cannot hold " << v;
    return a;
}

std::vector<mwSize> dimsOf(const mxArray* a) {
    return std::vector<mwSize>(standinDimensions(a), standinDimensions(a) + standinNumberOfDimensions(a));
}

// Random data of the array's class: doubles and singles with NaN, infinities,
// subnormals and negative zeros among them, logical 0/1, integers any bits.
void fillRandom(mxArray* a, std::mt19937_64& rng) {
    const size_t n = mxGetNumberOfElements(a);
    auto* bytes = static_cast<unsigned char*>(mxGetData(a));
    auto floating = [&](auto limits) {
        using T = typename decltype(limits)::type;
        using L = std::numeric_limits<T>;
        const T specials[] = {L::quiet_NaN(), L::infinity(), -L::infinity(), L::denorm_min() * 3, T(-0.0), L::max()};
        for (size_t k = 0; k < n; ++k) {
            T v = rng() % 7 == 0 ? specials[rng() % 6]
                                 : static_cast<T>(std::ldexp(double(int(rng() % 2001) - 1000), int(rng() % 60) - 30));
            std::memcpy(bytes + k * sizeof(T), &v, sizeof(T));
        }
    };
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: floating(std::common_type<double>()); break;
    case mxSINGLE_CLASS: floating(std::common_type<float>()); break;
    case mxLOGICAL_CLASS: for (size_t k = 0; k < n; ++k) bytes[k] = rng() % 2; break;
    default: for (size_t k = 0; k < standinDataBytes(a); ++k) bytes[k] = static_cast<unsigned char>(rng());
    }
}


// The expected result: each tile through the block plug-in, cosfwd_bytes for
// uint8 and logical tiles (given as uint8), cosfwd_reals for all else (the
// tile's values as doubles).
std::vector<double> tileByTile(const Direction& d, const mxArray* x) {
    const std::vector<mwSize> dims = dimsOf(x);
    const size_t rows = dims[0], columns = dims[1], planes = mxGetNumberOfElements(x) / (rows * columns);
    const mxClassID c = mxGetClassID(x);
    const bool bytes = c == mxUINT8_CLASS || c == mxLOGICAL_CLASS;
    const MexEntry entry = entryOf(bytes ? d.bytes : d.reals);
    std::vector<double> expected(mxGetNumberOfElements(x));
    if (!entry) return expected;
    mxArray* tile = full(bytes ? mxUINT8_CLASS : mxDOUBLE_CLASS, {8, 8});
    for (size_t p = 0; p < planes; ++p)
        for (size_t j = 0; j < columns; j += 8)
            for (size_t i = 0; i < rows; i += 8) {
                for (size_t cc = 0; cc < 8; ++cc)
                    for (size_t r = 0; r < 8; ++r) {
                        const double v = elementAsDouble(x, p * rows * columns + (j + cc) * rows + i + r);
                        if (bytes) static_cast<std::uint8_t*>(mxGetData(tile))[r + 8 * cc] = static_cast<std::uint8_t>(v);
                        else mxGetPr(tile)[r + 8 * cc] = v;
                    }
                mxArray* plhs[1] = {nullptr};
                const mxArray* prhs[1] = {tile};
                EXPECT_EQ(standinCall(entry, 1, plhs, 1, prhs), 0) << standinLastErrorMessage();
                for (size_t cc = 0; cc < 8; ++cc)
                    std::memcpy(&expected[p * rows * columns + (j + cc) * rows + i], mxGetPr(plhs[0]) + 8 * cc, 64);
                standinDestroyArray(plhs[0]);
            }
    standinDestroyArray(tile);
    return expected;
}

const mxClassID acceptedClasses[] = {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxUINT8_CLASS, mxLOGICAL_CLASS, mxINT8_CLASS,
                                     mxUINT16_CLASS, mxINT16_CLASS,  mxUINT32_CLASS, mxINT32_CLASS};
// Shapes: one tile, tall, wide, pages in a third and a fourth dimension, and
// one large enough to be split over 2 and 7 threads.
const std::vector<mwSize> acceptedShapes[] = {{8, 8}, {24, 8}, {8, 32}, {16, 24, 3}, {8, 16, 2, 2}, {512, 264, 2}};

#if defined(_WIN32) && !defined(_WIN64)
// The 32-bit plug-ins look mxCreateUninitNumericArray up at run time. In the
// run against a matrix library from before R2015a, which lacks it, they take
// mxCreateNumericArray instead, and every other case here must hold as well.
TEST(BlockArrayPlugins, RunOnTheMatrixLibraryThisRunIsFor) {
    const bool before2015a = std::getenv("BLOCKDCT_HOST_BEFORE_2015A") != nullptr;
    const bool hasUnfilled = GetProcAddress(GetModuleHandleA("libmx.dll"), "mxCreateUninitNumericArray") != nullptr;
    EXPECT_EQ(hasUnfilled, !before2015a);
}
#endif

TEST(BlockArrayPlugins, EveryTileEqualsTheBlockPluginsForEveryClassShapeAndThreadCount) {
    std::mt19937_64 rng(10);
    for (const Direction& d : directions) {
        const MexEntry entry = entryOf(d.blocks);
        ASSERT_TRUE(entry);
        for (mxClassID c : acceptedClasses)
            for (const std::vector<mwSize>& dims : acceptedShapes) {
                mxArray* x = full(c, dims);
                fillRandom(x, rng);
                const std::vector<unsigned char> before = snapshot(x);
                const std::vector<double> expected = tileByTile(d, x);
                // No thread argument (the machine's count), then 1, 2, 7 and 0.
                for (double threads : {-1.0, 1.0, 2.0, 7.0, 0.0}) {
                    SCOPED_TRACE(std::string(d.blocks) + ", class " + std::to_string(c) + ", " +
                                 std::to_string(expected.size()) + " elements, threads " + std::to_string(threads));
                    mxArray* t = scalar(threads);
                    mxArray* plhs[2] = {nullptr, nullptr};
                    const mxArray* prhs[2] = {x, t};
                    const int live = standinLiveArrays();
                    ASSERT_EQ(standinCall(entry, 1, plhs, threads < 0 ? 1 : 2, prhs), 0) << standinLastErrorMessage();
                    mxArray* y = plhs[0];
                    ASSERT_TRUE(y);
                    EXPECT_EQ(standinLiveArrays(), live + 1);
                    EXPECT_EQ(plhs[1], nullptr);
                    EXPECT_EQ(mxGetClassID(y), mxDOUBLE_CLASS);
                    EXPECT_FALSE(mxIsComplex(y) || mxIsSparse(y));
                    EXPECT_EQ(dimsOf(y), dimsOf(x));
                    ASSERT_EQ(standinDataBytes(y), expected.size() * sizeof(double));
                    EXPECT_EQ(std::memcmp(mxGetPr(y), expected.data(), standinDataBytes(y)), 0);
                    EXPECT_EQ(snapshot(x), before) << "argument changed";
                    standinDestroyArray(y);
                    standinDestroyArray(t);
                }
                standinDestroyArray(x);
            }
    }
}

// An empty array gives an empty double array of its size, whatever the size.
TEST(BlockArrayPlugins, EmptyArraysGiveEmptyDoubleArraysOfTheirSize) {
    const std::vector<mwSize> shapes[] = {{0, 0}, {0, 16}, {3, 0}, {8, 0, 2}, {0, 5, 7}};
    for (const Direction& d : directions)
        for (const std::vector<mwSize>& dims : shapes)
            for (mxClassID c : {mxDOUBLE_CLASS, mxUINT8_CLASS, mxINT16_CLASS}) {
                mxArray* x = full(c, dims);
                mxArray* plhs[1] = {nullptr};
                const mxArray* prhs[1] = {x};
                ASSERT_EQ(standinCall(entryOf(d.blocks), 1, plhs, 1, prhs), 0) << standinLastErrorMessage();
                EXPECT_EQ(mxGetClassID(plhs[0]), mxDOUBLE_CLASS);
                EXPECT_EQ(dimsOf(plhs[0]), dimsOf(x));
                EXPECT_EQ(mxGetNumberOfElements(plhs[0]), 0u);
                standinDestroyArray(plhs[0]);
                standinDestroyArray(x);
            }
}

struct Refused {
    const char* what;
    const char* reason;
    std::function<std::vector<mxArray*>()> arguments;
    const char* inMessage = "";
};

std::vector<mxArray*> tile8() { return {full(mxDOUBLE_CLASS, {8, 8})}; }
std::vector<mxArray*> tile8With(mxArray* threads) { return {full(mxDOUBLE_CLASS, {8, 8}), threads}; }

const Refused refusals[] = {
    {"no argument", "noInput", [] { return std::vector<mxArray*>{}; }},
    {"cell", "noNumericData", [] { return std::vector<mxArray*>{full(mxCELL_CLASS, {8, 8})}; }},
    {"struct", "noNumericData", [] { return std::vector<mxArray*>{full(mxSTRUCT_CLASS, {8, 8})}; }},
    {"function handle", "noNumericData", [] { return std::vector<mxArray*>{full(mxFUNCTION_CLASS, {1, 1})}; }},
    {"object", "noNumericData", [] { return std::vector<mxArray*>{full(mxOBJECT_CLASS, {8, 8})}; }},
    {"char", "noNumericData", [] { return std::vector<mxArray*>{full(mxCHAR_CLASS, {8, 8})}; }},
    {"unknown class", "noNumericData", [] { return std::vector<mxArray*>{full(mxUNKNOWN_CLASS, {8, 8})}; }},
    {"int64", "wideIntegers", [] { return std::vector<mxArray*>{full(mxINT64_CLASS, {8, 8})}; }},
    {"uint64", "wideIntegers", [] { return std::vector<mxArray*>{full(mxUINT64_CLASS, {8, 8})}; }},
    {"complex double", "complexData", [] { return std::vector<mxArray*>{full(mxDOUBLE_CLASS, {8, 8}, mxCOMPLEX)}; }},
    {"complex int16", "complexData", [] { return std::vector<mxArray*>{full(mxINT16_CLASS, {8, 8}, mxCOMPLEX)}; }},
    {"sparse double", "sparseData", [] { return std::vector<mxArray*>{standinCreateSparse(mxDOUBLE_CLASS, 8, 8, 64, mxREAL)}; }},
    {"sparse logical", "sparseData", [] { return std::vector<mxArray*>{standinCreateSparse(mxLOGICAL_CLASS, 8, 8, 3, mxREAL)}; }},
    {"12x8", "notTiled", [] { return std::vector<mxArray*>{full(mxDOUBLE_CLASS, {12, 8})}; }, "pad it to 16-by-8"},
    {"8x12", "notTiled", [] { return std::vector<mxArray*>{full(mxUINT8_CLASS, {8, 12})}; }, "pad it to 8-by-16"},
    {"9x9x2", "notTiled", [] { return std::vector<mxArray*>{full(mxSINGLE_CLASS, {9, 9, 2})}; }, "pad it to 16-by-16"},
    {"threads -1", "badThreadCount", [] { return tile8With(scalar(-1)); }},
    // Read in a class of the wrong signedness, -1 would be a count of 255 or more.
    {"threads int8 -1", "badThreadCount", [] { return tile8With(scalar(-1, mxINT8_CLASS)); }},
    {"threads int16 -1", "badThreadCount", [] { return tile8With(scalar(-1, mxINT16_CLASS)); }},
    {"threads int32 -1", "badThreadCount", [] { return tile8With(scalar(-1, mxINT32_CLASS)); }},
    {"threads int64 -1", "badThreadCount", [] { return tile8With(scalar(-1, mxINT64_CLASS)); }},
    {"threads 2.5", "badThreadCount", [] { return tile8With(scalar(2.5)); }},
    {"threads NaN", "badThreadCount", [] { return tile8With(scalar(std::nan(""))); }},
    {"threads 1025", "badThreadCount", [] { return tile8With(scalar(1025)); }},
    {"threads 1e300", "badThreadCount", [] { return tile8With(scalar(1e300)); }},
    {"threads [1 2]", "badThreadCount", [] { return tile8With(full(mxDOUBLE_CLASS, {1, 2})); }},
    {"threads []", "badThreadCount", [] { return tile8With(full(mxDOUBLE_CLASS, {0, 0})); }},
    {"threads char", "badThreadCount", [] { return tile8With(full(mxCHAR_CLASS, {1, 1})); }},
    {"threads logical", "badThreadCount", [] { return tile8With(full(mxLOGICAL_CLASS, {1, 1})); }},
    {"threads cell", "badThreadCount", [] { return tile8With(full(mxCELL_CLASS, {1, 1})); }},
    {"threads function handle", "badThreadCount", [] { return tile8With(full(mxFUNCTION_CLASS, {1, 1})); }},
    {"threads complex", "badThreadCount", [] { return tile8With(full(mxDOUBLE_CLASS, {1, 1}, mxCOMPLEX)); }},
    {"threads sparse", "badThreadCount", [] { return tile8With(standinCreateSparse(mxDOUBLE_CLASS, 1, 1, 1, mxREAL)); }},
    {"threads 1024.5", "badThreadCount", [] { return tile8With(scalar(1024.5)); }},
    {"12x20x3", "notTiled", [] { return std::vector<mxArray*>{full(mxDOUBLE_CLASS, {12, 20, 3})}; },
     "X is 12-by-20-by-3; pad it to 16-by-24-by-3."},
};

TEST(BlockArrayPlugins, RefuseEveryBadArgumentBeforeCreatingAnything) {
    for (const Direction& d : directions)
        for (const Refused& r : refusals) {
            SCOPED_TRACE(std::string(d.blocks) + " on " + r.what);
            std::vector<mxArray*> args = r.arguments();
            std::vector<std::vector<unsigned char>> before;
            for (mxArray* a : args) before.push_back(snapshot(a));
            mxArray* plhs[1] = {untouched};
            const int live = standinLiveArrays();
            ASSERT_EQ(standinCall(entryOf(d.blocks), 1, plhs, static_cast<int>(args.size()),
                                  const_cast<const mxArray**>(args.data())),
                      1);
            EXPECT_EQ(std::string(standinLastErrorId()), std::string(d.blocks) + ":" + r.reason);
            const std::string message = standinLastErrorMessage();
            EXPECT_NE(message.find(r.inMessage), std::string::npos) << message;
            EXPECT_NE(message.rfind(d.blocks, 0), 0u) << "the host puts the name before the message";
            EXPECT_EQ(plhs[0], untouched);
            EXPECT_EQ(standinLiveArrays(), live);
            for (size_t k = 0; k < args.size(); ++k) EXPECT_EQ(snapshot(args[k]), before[k]);
            for (mxArray* a : args) standinDestroyArray(a);
        }
}

// A thread count of every numeric class is taken, up to the documented 1024,
// and gives the bits of the caller's thread alone.
TEST(BlockArrayPlugins, TakeTheThreadCountInEveryNumericClass) {
    mxArray* x = full(mxDOUBLE_CLASS, {512, 264});
    std::mt19937_64 rng(4);
    fillRandom(x, rng);
    const std::vector<double> expected = tileByTile(directions[0], x);
    const mxClassID classes[] = {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS,  mxUINT8_CLASS,
                                 mxINT16_CLASS,  mxUINT16_CLASS, mxINT32_CLASS, mxUINT32_CLASS,
                                 mxINT64_CLASS,  mxUINT64_CLASS};
    for (mxClassID c : classes)
        for (double value : {0.0, 3.0, 100.0, 1024.0}) {
            mxArray* t = full(c, {1, 1});
            if (!setElement(t, 0, value)) { // beyond int8's range
                standinDestroyArray(t);
                continue;
            }
            SCOPED_TRACE("class " + std::to_string(c) + ", threads " + std::to_string(value));
            mxArray* plhs[1] = {nullptr};
            const mxArray* prhs[2] = {x, t};
            ASSERT_EQ(standinCall(entryOf("cosfwd_blocks"), 1, plhs, 2, prhs), 0) << standinLastErrorMessage();
            EXPECT_EQ(std::memcmp(mxGetPr(plhs[0]), expected.data(), expected.size() * sizeof(double)), 0);
            standinDestroyArray(plhs[0]);
            standinDestroyArray(t);
        }
    standinDestroyArray(x);
}

// Threads that cannot start (a process at its limit): the call runs on the
// threads it can have, down to the caller's alone, with the same bits.
TEST(BlockArrayPlugins, GiveTheSameBitsWhenThreadsCannotStart) {
#if !BLOCKDCT_THREAD_START_LIMIT
    GTEST_SKIP() << "thread start is made to fail only on Linux";
#else
    mxArray* x = full(mxDOUBLE_CLASS, {512, 264, 2});
    std::mt19937_64 rng(6);
    fillRandom(x, rng);
    const std::vector<double> expected = tileByTile(directions[0], x);
    for (int starts : {0, 1, 2}) {
        SCOPED_TRACE(std::to_string(starts) + " thread starts left");
        mxArray* t = scalar(7);
        mxArray* plhs[1] = {nullptr};
        const mxArray* prhs[2] = {x, t};
        {
            ThreadStartLimit limit(starts);
            ASSERT_EQ(standinCall(entryOf("cosfwd_blocks"), 1, plhs, 2, prhs), 0) << standinLastErrorMessage();
        }
        EXPECT_EQ(std::memcmp(mxGetPr(plhs[0]), expected.data(), expected.size() * sizeof(double)), 0);
        standinDestroyArray(plhs[0]);
        standinDestroyArray(t);
    }
    standinDestroyArray(x);
#endif
}

#if defined(__linux__)
// Waits until the threads of this process are `expected`, for threads that a
// join has ended but the system still lists; then returns how many there are.
int threadsOnceSettledAt(int expected) {
    int now = threadsOfThisProcess();
    for (int tries = 0; now != expected && tries < 6000; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = threadsOfThisProcess();
    }
    return now;
}

bool mapped(const std::string& file) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(file) != std::string::npos) return true;
    return false;
}
#endif

// A whole-array plug-in loaded afresh: a call without a thread count keeps
// workers for the next call (it ran on more threads than the caller's), and
// unloading the plug-in (MATLAB's and Octave's clear) ends them, so that no
// thread is left waiting in code that is gone.
TEST(BlockArrayPlugins, KeepWorkersAfterADefaultCallAndEndThemAtUnload) {
#if !defined(__linux__)
    GTEST_SKIP() << "workers are kept between calls, and counted here, only on Linux";
#else
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2)
        GTEST_SKIP() << "needs 2 CPUs for the default to use threads";
    if (threadsOfThisProcess() < 0) GTEST_SKIP() << "needs /proc/self/task to count threads";
    std::thread([] {}).join(); // a sanitizer starts a thread of its own with the first

    // A copy under a name of its own, so that this load is the file's first.
    const LoadedPlugin original = openPlugin(std::getenv("BLOCKDCT_PLUGIN_DIR"), "cosfwd_blocks");
    ASSERT_NE(original.entry, nullptr) << "cannot load " << original.file;
    char folder[] = "/tmp/blockdct-unload-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string copy = std::string(folder) + "/fresh" + original.file.substr(original.file.rfind('.'));
    {
        std::ifstream from(original.file, std::ios::binary);
        std::ofstream to(copy, std::ios::binary);
        to << from.rdbuf();
    }
    void* module = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto entry = reinterpret_cast<MexEntry>(dlsym(module, "mexFunction"));
    ASSERT_NE(entry, nullptr);

    const int before = threadsOfThisProcess();
    mxArray* x = full(mxDOUBLE_CLASS, {1024, 512}); // 8,192 tiles: the default splits them
    mxArray* plhs[1] = {nullptr};
    const mxArray* prhs[1] = {x};
    ASSERT_EQ(standinCall(entry, 1, plhs, 1, prhs), 0) << standinLastErrorMessage();
    standinDestroyArray(plhs[0]);
    standinDestroyArray(x);
    EXPECT_GT(threadsOfThisProcess(), before) << "the default call kept no workers: it ran on the caller's thread";

    ASSERT_EQ(dlclose(module), 0);
    EXPECT_FALSE(mapped(copy)) << "the plug-in stayed loaded";
    EXPECT_EQ(threadsOnceSettledAt(before), before) << "workers outlived the plug-in";
    std::remove(copy.c_str());
    rmdir(folder);
#endif
}

} // namespace
