// The threads of the whole-array layer: how many a call runs on, how the
// items of a call are split over them, and the workers that run the parts.
//
// Except on Windows the workers are kept, waiting, between calls: as many as
// the CPUs this process may run on, less the caller's thread. A call asking
// for more starts the rest for itself and they end with it. The kept ones
// are stopped and joined when the library is unloaded or the process exits;
// a process that exits while other threads are inside calls leaves them to
// end with it. A process forked from one that has workers starts its own.
// On Windows every call starts and joins its own (a DLL's threads cannot be
// joined while it unloads). Calls from several threads at once are safe: one
// uses the kept workers, the others start their own.
#pragma once

#include <cstddef>
#include <functional>

namespace blockdct {

// How many threads a call with this many tiles runs on, given the request:
// 0 asks for one per CPU this process may run on, 1 for the caller's thread
// only. Calls too small to pay for a thread run on the caller's.
unsigned threadsFor(std::size_t tiles, unsigned requested);

// The CPUs this process may run on (its affinity mask where the system has
// one, else the machine's hardware threads); at least 1.
unsigned usableCpus();

// The first item of part i when items are split into parts contiguous
// ranges whose sizes differ by at most one: part i is [partStart(i),
// partStart(i + 1)).
std::size_t partStart(std::size_t items, unsigned parts, unsigned i);

// Runs part(0), ..., part(count - 1), each exactly once, part(0) on the
// caller's thread and the others on workers where threads can be had (the
// parts no thread could be started for run on the caller's thread); returns
// when all are done. part must not throw.
void runOnThreads(unsigned count, const std::function<void(unsigned)>& part);

} // namespace blockdct
