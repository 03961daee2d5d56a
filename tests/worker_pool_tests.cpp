// The worker pool and the split of a call over threads: every part runs
// exactly once, on the caller's thread where no worker can be had; the split
// covers every item once; threads=0 is the CPUs this process may run on; no
// more idle workers stay than those CPUs; a child forked from a process with
// workers gets the right bits, and exits cleanly without a call; a process
// exits cleanly with calls in flight.
#include "block_array.hpp"
#include "process_threads.hpp"
#include "thread_start_limit.hpp"
#include "worker_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#define BLOCKDCT_TEST_LINUX 1
#endif

#if defined(__SANITIZE_THREAD__)
#define BLOCKDCT_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BLOCKDCT_TEST_TSAN 1
#endif
#endif

// A forked child holds its parent's workers' thread states, referred to
// only from the stacks of threads it does not have: LeakSanitizer, where it
// runs, would report them at the child's exit. A child that exits through
// the static destructors turns it off first.
namespace {
std::atomic<bool> leakCheckOff{false};
}
extern "C" int __lsan_is_turned_off() { return leakCheckOff.load(); }

namespace {


TEST(PartStart, SplitsItemsIntoContiguousRangesThatDifferByOneAtMost) {
    struct Case { std::size_t items; unsigned parts; };
    const Case cases[] = {{0, 1}, {1, 1}, {5, 7}, {2048, 2}, {2049, 2}, {4095, 4}, {1000003, 14}, {1 << 20, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items in " + std::to_string(c.parts) + " parts");
        EXPECT_EQ(blockdct::partStart(c.items, c.parts, 0), 0u);
        EXPECT_EQ(blockdct::partStart(c.items, c.parts, c.parts), c.items);
        const std::size_t least = c.items / c.parts;
        for (unsigned i = 0; i < c.parts; ++i) {
            const std::size_t size = blockdct::partStart(c.items, c.parts, i + 1) - blockdct::partStart(c.items, c.parts, i);
            EXPECT_TRUE(size == least || size == least + 1) << "part " << i << " holds " << size;
        }
    }
}

// Runs runOnThreads(count) and checks that every part ran once and part 0 on the
// caller's thread; with threadsToBeHad, every other part off it.
void expectEachPartOnce(unsigned count, bool threadsToBeHad = false) {
    std::vector<std::atomic<int>> runs(count);
    std::vector<std::atomic<bool>> here(count);
    const std::thread::id caller = std::this_thread::get_id();
    blockdct::runOnThreads(count, [&](unsigned i) {
        runs[i]++;
        here[i] = std::this_thread::get_id() == caller;
    });
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(runs[i].load(), 1) << "part " << i << " of " << count;
        if (i > 0 && threadsToBeHad) EXPECT_FALSE(here[i].load()) << "part " << i << " of " << count << " ran here";
    }
    EXPECT_TRUE(here[0].load());
}

const unsigned partCounts[] = {1, 2, 3, 7, 16, 64, 300};

TEST(RunParts, RunsEveryPartOnceWithIdleOrKeptWorkers) {
    for (int round = 0; round < 2; ++round)
        for (unsigned count : partCounts) expectEachPartOnce(count);
}

// With threads to be had, every part but part 0 runs off the caller's thread:
// on the pool's workers, which on a machine of few CPUs are fewer than the
// parts (the call starts the rest), and on the call's own threads while
// another call holds the pool (below).
TEST(RunParts, RunsEveryPartButTheFirstOffTheCallersThread) {
    for (int round = 0; round < 2; ++round)
        for (unsigned count : {3u, 7u}) expectEachPartOnce(count, true);
}

// The pool held by another call: this one starts threads of its own.
TEST(RunParts, RunsEveryPartOnceWhileAnotherCallHoldsThePool) {
    std::mutex m;
    std::condition_variable changed;
    bool holding = false, release = false;
    std::thread other([&] {
        blockdct::runOnThreads(2, [&](unsigned i) {
            if (i != 1) return;
            std::unique_lock<std::mutex> lock(m);
            holding = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        changed.wait(lock, [&] { return holding; });
    }
    for (unsigned count : partCounts) expectEachPartOnce(count);
    for (unsigned count : {3u, 7u}) expectEachPartOnce(count, true);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    changed.notify_all();
    other.join();
}

// Fewer threads than parts: the pool or the call gets some workers, or none,
// and the caller's thread runs the rest.
TEST(RunParts, RunsEveryPartOnceWhenThreadsCannotStart) {
#if !BLOCKDCT_THREAD_START_LIMIT
    GTEST_SKIP() << "thread start is made to fail only on Linux";
#else
    {
        ThreadStartLimit none(0);
        EXPECT_THROW(std::thread([] {}), std::system_error) << "thread start was not made to fail";
    }
    for (int starts : {0, 1, 3})
        for (unsigned count : partCounts) {
            SCOPED_TRACE(std::to_string(starts) + " thread starts left");
            ThreadStartLimit limit(starts);
            expectEachPartOnce(count);
        }
    // And with threads again, after the pool could get none: the pool is
    // used again, so a second call starts only the workers the pool does
    // not keep (it keeps one fewer than the CPUs this process may run on).
    for (unsigned count : partCounts) expectEachPartOnce(count);
    ThreadStartLimit counted(1000);
    expectEachPartOnce(4);
    const int afterFirst = threadStartsLeft;
    expectEachPartOnce(4);
    const int kept = static_cast<int>(std::min(3u, blockdct::usableCpus() - 1));
    EXPECT_EQ(afterFirst - threadStartsLeft.load(), 3 - kept)
        << "the second call started threads beyond those the pool does not keep";
#endif
}

// Threads only where each gets enough tiles to pay; 1 always means the
// caller's thread alone; 0 takes the CPUs this process may run on, for
// arrays large enough.
TEST(ThreadsFor, SplitsOnlyArraysLargeEnough) {
    struct Case { std::size_t tiles; unsigned requested, expected; };
    const Case cases[] = {{1, 8, 1},        {2047, 8, 1},        {2048, 8, 2},     {7168, 7, 7},
                          {1 << 20, 1, 1},  {1 << 20, 14, 14},   {5000, 1000, 4},  {0, 4, 1}};
    for (const Case& c : cases) EXPECT_EQ(blockdct::threadsFor(c.tiles, c.requested), c.expected) << c.tiles;
    EXPECT_EQ(blockdct::threadsFor(std::size_t(1) << 30, 0), blockdct::usableCpus());
    // The default starts threads only from 8,192 tiles (a count given, from 2,048).
    EXPECT_EQ(blockdct::threadsFor(8191, 0), 1u);
    EXPECT_EQ(blockdct::threadsFor(8192, 0), std::min(8u, blockdct::usableCpus()));
}

#if BLOCKDCT_TEST_LINUX
// This thread's CPUs for the scope: the first n it may run on.
class PinnedToCpus {
public:
    explicit PinnedToCpus(int n) {
        sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) CPU_SET(cpu, &pinned), ++taken;
        sched_setaffinity(0, sizeof pinned, &pinned);
    }
    ~PinnedToCpus() { sched_setaffinity(0, sizeof saved_, &saved_); }

private:
    cpu_set_t saved_;
};
#endif

TEST(ThreadsFor, ZeroIsTheCpusThisProcessMayRunOn) {
#if !BLOCKDCT_TEST_LINUX
    GTEST_SKIP() << "CPU affinity is set here only on Linux";
#else
    if (blockdct::usableCpus() < 2) GTEST_SKIP() << "needs 2 CPUs to pin to";
    for (int n : {1, 2}) {
        PinnedToCpus pinned(n);
        EXPECT_EQ(blockdct::usableCpus(), unsigned(n));
        EXPECT_EQ(blockdct::threadsFor(std::size_t(1) << 20, 0), unsigned(n));
    }
#endif
}

std::vector<double> randomImage(std::size_t n) {
    std::mt19937_64 rng(3);
    std::vector<double> image(n);
    for (double& x : image) x = static_cast<double>(rng() % 256);
    return image;
}

// A call asking for many threads starts them, but afterwards no more wait
// than the CPUs this process may run on less the caller's thread.
TEST(WorkerPool, KeepsNoMoreIdleWorkersThanTheCpus) {
    if (threadsOfThisProcess() < 0) GTEST_SKIP() << "needs /proc/self/task to count threads";
    std::thread([] {}).join(); // a sanitizer starts a thread of its own with the first
    const int before = threadsOfThisProcess();
    const blockdct::BlockArray a = blockdct::columnMajorArray(2048, 1024); // 32,768 tiles: 32 threads pay
    const std::vector<double> image = randomImage(2048 * 1024);
    std::vector<double> out(image.size()), alone(image.size());
    blockdct::forwardDctBlocks(image.data(), alone.data(), a, 1);
    blockdct::forwardDctBlocks(image.data(), out.data(), a, 32);
    EXPECT_EQ(std::memcmp(out.data(), alone.data(), out.size() * sizeof(double)), 0);
    // A worker the call has joined can still be listed while it exits (under
    // qemu's user-mode emulation and load, one was counted too many: the
    // guest's join can return before the emulator has torn the thread down).
    // Wait for those to go, however loaded the machine; workers that are
    // kept never go, and only then does the wait run to its bound.
    const int limit = static_cast<int>(blockdct::usableCpus()) - 1;
    int kept = threadsOfThisProcess() - before;
    for (int tries = 0; kept > limit && tries < 6000; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kept = threadsOfThisProcess() - before;
    }
    EXPECT_LE(kept, limit);
}

// Why a test that forks cannot run here; null where it can.
const char* whyForkIsNotTested() {
#if !BLOCKDCT_TEST_LINUX
    return "fork is tested only on Linux";
#elif BLOCKDCT_TEST_TSAN
    return "ThreadSanitizer does not run threads in a child forked from a process with threads";
#else
    return std::getenv("BLOCKDCT_UNDER_QEMU_USER")
               ? "not run under qemu's user-mode emulation, which aborts in a child forked from a process with threads"
               : nullptr;
#endif
}

// A child forked from a process whose pool has workers (Octave's system,
// Python's multiprocessing) inherits none of their threads: its calls must
// still finish, with the same bits.
TEST(WorkerPool, AForkedChildCallsWithTheRightBits) {
    if (const char* why = whyForkIsNotTested()) GTEST_SKIP() << why;
#if BLOCKDCT_TEST_LINUX
    const blockdct::BlockArray a = blockdct::columnMajorArray(512, 512); // 4,096 tiles: 4 threads
    const std::vector<double> image = randomImage(512 * 512);
    std::vector<double> alone(image.size()), pooled(image.size());
    blockdct::forwardDctBlocks(image.data(), alone.data(), a, 1);
    blockdct::forwardDctBlocks(image.data(), pooled.data(), a, 4); // the pool now has workers
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(120); // a child waiting for workers it does not have ends here
        std::vector<double> out(image.size());
        bool same = true;
        for (unsigned threads : {4u, 4u, 2u, 0u}) {
            std::fill(out.begin(), out.end(), 0.0);
            blockdct::forwardDctBlocks(image.data(), out.data(), a, threads);
            same = same && std::memcmp(out.data(), alone.data(), out.size() * sizeof(double)) == 0;
        }
        _exit(same ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "the child's bits differ";
    // And the parent's pool still works.
    std::fill(pooled.begin(), pooled.end(), 0.0);
    blockdct::forwardDctBlocks(image.data(), pooled.data(), a, 4);
    EXPECT_EQ(std::memcmp(pooled.data(), alone.data(), pooled.size() * sizeof(double)), 0);
#endif
}

// A child forked from a process whose pool has workers, which exits without
// ever calling (a subprocess that runs something else): its exit must leave
// alone the pool it inherited, whose threads it does not have.
TEST(WorkerPool, AForkedChildThatNeverCallsExitsCleanly) {
    if (const char* why = whyForkIsNotTested()) GTEST_SKIP() << why;
#if BLOCKDCT_TEST_LINUX
    const blockdct::BlockArray a = blockdct::columnMajorArray(512, 512); // 4,096 tiles: 4 threads
    const std::vector<double> image = randomImage(512 * 512);
    std::vector<double> out(image.size());
    blockdct::forwardDctBlocks(image.data(), out.data(), a, 4); // the pool now has workers
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(120); // a child joining workers it does not have ends here
        leakCheckOff = true;
        std::exit(0); // static destructors run
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child " << (WIFSIGNALED(status) ? "was ended by signal " : "exited with ")
        << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
#endif
}

// A process that exits while other threads are inside calls (a script that
// ends with daemon threads transforming): the exit must neither abort nor
// hang, however far those calls have got. Each child starts such threads and
// exits after a few milliseconds; many children, to meet the calls at many
// points.
TEST(WorkerPool, AProcessExitsCleanlyWithCallsInFlight) {
    if (const char* why = whyForkIsNotTested()) GTEST_SKIP() << why;
#if BLOCKDCT_TEST_LINUX
    for (int run = 0; run < 40; ++run) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(120); // a hang ends here, by a signal
            leakCheckOff = true; // the workers of an earlier test's pool, inherited
            // Threads of the system's, not std::thread: a detached
            // std::thread's state would be reported as a leak at this exit.
            for (int t = 0; t < 3; ++t) {
                pthread_t thread;
                pthread_create(&thread, nullptr, +[](void*) -> void* {
                    std::atomic<unsigned> sink{0};
                    for (;;)
                        blockdct::runOnThreads(16, [&](unsigned i) {
                            unsigned x = i;
                            for (int k = 0; k < 20000; ++k) x = x * 1664525u + 1013904223u;
                            sink += x;
                        });
                }, nullptr);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + run % 10));
            std::exit(0); // static destructors run, under the calls
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "run " << run << ": the child " << (WIFSIGNALED(status) ? "was ended by signal " : "exited with ")
            << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    }
#endif
}

} // namespace
