// Makes thread start fail, as a process at its limit of threads sees it: on
// Linux the pthread_create defined here interposes on the C library's for
// every thread of the process, those of loaded plug-ins included, when the
// program exports it (ENABLE_EXPORTS). Include it in one file of a test
// program.
#pragma once

#if defined(__linux__)
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

#define BLOCKDCT_THREAD_START_LIMIT 1

// How many more threads may start: -1 without limit.
inline std::atomic<int> threadStartsLeft{-1};

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*),
                              void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    for (int left = threadStartsLeft.load(); left != -1;)
        if (left == 0) return EAGAIN;
        else if (threadStartsLeft.compare_exchange_weak(left, left - 1)) break;
    return create(thread, attributes, run, argument);
}
#endif

// For the scope: only this many more threads start.
struct ThreadStartLimit {
    explicit ThreadStartLimit(int starts) {
#if BLOCKDCT_THREAD_START_LIMIT
        threadStartsLeft = starts;
#else
        (void)starts;
#endif
    }
    ~ThreadStartLimit() {
#if BLOCKDCT_THREAD_START_LIMIT
        threadStartsLeft = -1;
#endif
    }
    ThreadStartLimit(const ThreadStartLimit&) = delete;
    ThreadStartLimit& operator=(const ThreadStartLimit&) = delete;
};
