// Linked into the 64-bit Linux MATLAB files alone, which carry a copy of the
// C++ runtime (libstdc++.a, built against this system's glibc): what keeps
// that copy from asking glibc for anything newer than 2.28.
//
// - The runtime's thread start and join call pthread_create and pthread_join,
//   which glibc 2.34 gave new versions of the same functions when it moved
//   them from libpthread into libc. The link sends them here (--wrap), and
//   these call the x86-64 base versions, which every glibc has: in libc from
//   2.34, in libpthread (which the files need for this) before.
// - The runtime reads __libc_single_threaded (glibc 2.32) to skip atomic
//   operations in a process known to have one thread. This copy of it,
//   local to the file, always says "not known to be single-threaded", which
//   is always true enough: the runtime then takes the atomic operations.
// (The rest is in gateways/CMakeLists.txt: the shared unwinder, libgcc_s,
// instead of the static one, which asks for _dl_find_object; and unused
// sections dropped, among them the random device's arc4random, which the
// runtime's exception strings bring in.)
#include <pthread.h>

extern "C" {

int blockdct_pthread_create_2_2_5(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int blockdct_pthread_join_2_2_5(pthread_t, void**);
__asm__(".symver blockdct_pthread_create_2_2_5, pthread_create@GLIBC_2.2.5");
__asm__(".symver blockdct_pthread_join_2_2_5, pthread_join@GLIBC_2.2.5");

int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                          void* argument) {
    return blockdct_pthread_create_2_2_5(thread, attributes, start, argument);
}

int __wrap_pthread_join(pthread_t thread, void** result) { return blockdct_pthread_join_2_2_5(thread, result); }

char __libc_single_threaded = 0;

} // extern "C"
