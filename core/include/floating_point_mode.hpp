// Runs the code in its scope in the default floating-point mode (round to
// nearest, no flush-to-zero, no denormals-are-zero, every exception masked)
// and gives the caller back its mode exactly as it was, its sticky exception
// flags together with those the code raised (as in the default mode, where
// nothing is changed or restored).
// A host may run in any mode: a fast-math library loaded into the process sets
// flush-to-zero for all of it. In the default mode, the usual case, this costs
// one read of the control register.
//
// The public functions guard each call (but those of bytes on a path whose
// byte forms name their rounding in each instruction, and so give their bits
// in any mode: AVX-512 on x86-64); code that calls them for many blocks
// in a row may hold one guard around all the calls instead. (A guard object
// is a destructor to run on unwinding: code that must not need the C++
// runtime, like a plug-in, calls the two functions itself.)
#pragma once

#include <cstdint>

namespace blockdct {

struct SavedFloatingPointMode {
    std::uint64_t mode;
    bool changed;
};
SavedFloatingPointMode enterDefaultFloatingPointMode();
void restoreFloatingPointMode(std::uint64_t mode);

class DefaultFloatingPointMode {
public:
    DefaultFloatingPointMode() : saved(enterDefaultFloatingPointMode()) {}
    ~DefaultFloatingPointMode() {
        if (saved.changed) restoreFloatingPointMode(saved.mode);
    }
    DefaultFloatingPointMode(const DefaultFloatingPointMode&) = delete;
    DefaultFloatingPointMode& operator=(const DefaultFloatingPointMode&) = delete;

private:
    SavedFloatingPointMode saved;
};

} // namespace blockdct
