#include "worker_pool.hpp"

#include <algorithm>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

// Windows joins a DLL's threads at unload under the loader lock, which the
// exiting threads need: there every call starts and joins its own.
#if !defined(_WIN32) && !defined(BLOCKDCT_TILING_POOL)
#define BLOCKDCT_TILING_POOL 1
#endif

#if BLOCKDCT_TILING_POOL
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#endif

namespace blockdct {
namespace {

// Below this many tiles per thread a thread costs more than it saves
// (bench/tiling_benchmark). The default (threads = 0) starts threads only
// from minTilesForDefaultThreads: on the fastest CPUs they pay only from
// there, and after a loop of per-block calls a 512 x 512 call split over
// threads could take longer than on one (bench/whole_image/after_calls.m).
// The runs behind both: bench/NOTES.md, "When do threads pay, and what
// should the default thread count be?". The README, the help files and the
// docstrings say both numbers; the test help_facts holds them to these.
constexpr std::size_t minTilesPerThread = 1024;
constexpr std::size_t minTilesForDefaultThreads = 8192;

#if BLOCKDCT_TILING_POOL
// Workers are kept between calls: starting a thread costs several times
// what waking a waiting one does, and more than a 512 x 512 image's share of
// the work. They wait on a condition variable between calls and touch
// nothing but the parts they are handed. One call at a time uses them; a
// call that finds them busy starts threads of its own.
//
// The pool asks the C++ and C libraries only for what glibc 2.28 and the
// libstdc++ of that time have, so that the Python module, linked to the
// system's libstdc++, loads there: a flag, not std::mutex::try_lock
// (pthread_mutex_trylock has a glibc 2.34 version), and waits on the
// condition variable's own handle, not std::condition_variable::wait (GCC
// 12's libstdc++ versions it GLIBCXX_3.4.30).
template <class Ready>
void waitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, Ready ready) {
    while (!ready()) pthread_cond_wait(condition.native_handle(), lock.mutex()->native_handle());
}

class WorkerPool {
public:
    WorkerPool() : owner_(getpid()) {}

    ~WorkerPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& worker : workers_) worker.join();
    }

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The process whose threads these are.
    pid_t owner() const { return owner_; }

    // Hands part(1..k) to workers and returns k, starting workers up to
    // count - 1; 0 when the pool is busy or no worker can be had. After a
    // call that returned k > 0, the caller runs part(0) and part(k+1..count-1)
    // and then calls wait(). Workers beyond the first kept end with the call.
    unsigned start(unsigned count, const std::function<void(unsigned)>& part, unsigned kept) {
        if (busy_.exchange(1, std::memory_order_acquire) != 0) return 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            try {
                while (workers_.size() + 1 < count)
                    workers_.emplace_back(&WorkerPool::work, this, workers_.size(), generation_);
            } catch (...) {
                // As many workers as could be had.
            }
            assigned_ = std::min<unsigned>(count - 1, static_cast<unsigned>(workers_.size()));
            if (assigned_ > 0) {
                pending_ = assigned_;
                part_ = &part;
                kept_ = kept;
                ++generation_;
            }
        }
        if (assigned_ == 0) {
            busy_.store(0, std::memory_order_release);
            return 0;
        }
        wake_.notify_all();
        return assigned_;
    }

    void wait() {
        std::vector<std::thread> ending;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            waitUntil(done_, lock, [this] { return pending_ == 0; });
            part_ = nullptr;
            for (std::size_t i = kept_; i < workers_.size(); ++i) ending.push_back(std::move(workers_[i]));
            workers_.resize(std::min<std::size_t>(kept_, workers_.size()));
        }
        for (std::thread& worker : ending) worker.join();
        busy_.store(0, std::memory_order_release);
    }

private:
    // seen: the generation before the call that started this worker.
    void work(std::size_t index, unsigned seen) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            waitUntil(wake_, lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            if (index < assigned_) {
                const std::function<void(unsigned)>& part = *part_;
                lock.unlock();
                part(static_cast<unsigned>(index) + 1);
                lock.lock();
                if (--pending_ == 0) done_.notify_one();
            }
            if (index >= kept_) return; // joined by wait()
        }
    }

    const pid_t owner_;
    // 1 while a call has the workers, from start() to the end of wait(); a
    // word, since a byte's exchange is a call into libatomic on some targets.
    std::atomic<unsigned> busy_{0};
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> workers_;
    const std::function<void(unsigned)>* part_ = nullptr;
    unsigned generation_ = 0, assigned_ = 0, pending_ = 0, kept_ = 0;
    bool stopping_ = false;
};

// The pool of this process. A child forked from a process whose pool has
// workers inherits the pool but none of its threads, and perhaps its locks
// held: it leaves that pool as it is (its threads cannot be joined) and makes
// its own.
//
// The pool is stopped and joined when the library is unloaded (static
// destructors run at dlclose) or the process exits. At exit other threads of
// the host may still be inside a call (a script that ends while daemon
// threads transform): the pool is then left running, to end with the
// process, since stopping it under a call would join or destroy what that
// call is using. Calls are counted for this; a call that comes after the
// pool was stopped runs on threads of its own. The state is trivially
// destructible, so that such a call still finds it after the static
// destructors have run. (A child forked in the middle of another thread's
// call inherits that call's count and leaves its own pool to the process's
// end.)
class CurrentPool {
public:
    // The pool, for one call; null if none can be had. A pool returned must
    // be handed back with release().
    WorkerPool* acquire() {
        calls_.fetch_add(1);
        if (!closed_.load()) {
            if (WorkerPool* pool = get()) return pool;
        }
        calls_.fetch_sub(1);
        return nullptr;
    }

    void release() { calls_.fetch_sub(1); }

    // Stops and joins the pool unless a call is in flight. Whichever of a
    // call's count and this closing comes first in the single order of
    // sequentially consistent operations, the other sees it.
    void close() {
        closed_.store(true);
        if (calls_.load() != 0) return;
        WorkerPool* pool = current_.load();
        if (pool && pool->owner() == getpid()) delete pool;
    }

private:
    WorkerPool* get() {
        WorkerPool* pool = current_.load(std::memory_order_acquire);
        if (pool && pool->owner() == getpid()) return pool;
        WorkerPool* fresh = new (std::nothrow) WorkerPool;
        if (!fresh) return nullptr;
        if (current_.compare_exchange_strong(pool, fresh, std::memory_order_acq_rel)) return fresh;
        delete fresh; // another thread of this process made one first
        return pool;
    }

    std::atomic<WorkerPool*> current_{nullptr};
    std::atomic<unsigned> calls_{0};
    std::atomic<bool> closed_{false};
};

CurrentPool currentPool;

struct ClosePoolAtUnload {
    ~ClosePoolAtUnload() { currentPool.close(); }
} closePoolAtUnload;
#endif

} // namespace

unsigned usableCpus() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // More CPUs than a cpu_set_t holds.
    for (std::size_t cpus = 2 * CPU_SETSIZE; cpus <= (std::size_t(1) << 16); cpus *= 2) {
        cpu_set_t* large = CPU_ALLOC(cpus);
        if (!large) break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        const bool read = sched_getaffinity(0, size, large) == 0;
        const int count = read ? CPU_COUNT_S(size, large) : 0;
        CPU_FREE(large);
        if (read) return std::max(1, count);
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t partStart(std::size_t items, unsigned parts, unsigned i) {
    return items / parts * i + std::min<std::size_t>(i, items % parts);
}

void runOnThreads(unsigned count, const std::function<void(unsigned)>& part) {
    if (count == 0) return;
#if BLOCKDCT_TILING_POOL
    if (count > 1) {
        if (WorkerPool* pool = currentPool.acquire()) {
            const unsigned pooled = pool->start(count, part, usableCpus() - 1);
            if (pooled) {
                part(0);
                for (unsigned i = pooled + 1; i < count; ++i) part(i);
                pool->wait();
            }
            currentPool.release();
            if (pooled) return;
        }
    }
#endif
    std::vector<std::thread> workers;
    try {
        workers.reserve(count - 1);
        for (unsigned i = 1; i < count; ++i) workers.emplace_back(part, i);
    } catch (...) {
        // No more threads to be had: the parts not handed out run here.
    }
    part(0);
    for (unsigned i = static_cast<unsigned>(workers.size()) + 1; i < count; ++i) part(i);
    for (std::thread& worker : workers) worker.join();
}

// A small call asks the system nothing.
unsigned threadsFor(std::size_t tiles, unsigned requested) {
    const std::size_t paying = tiles / minTilesPerThread;
    if (paying < 2 || requested == 1) return 1;
    if (requested == 0) {
        if (tiles < minTilesForDefaultThreads) return 1;
        requested = usableCpus();
    }
    return requested < 2 ? 1u : static_cast<unsigned>(std::min<std::size_t>(requested, paying));
}

} // namespace blockdct
