// The four public functions: each call takes the fastest path this CPU runs,
// in the default floating-point mode. Included once, at the end of the
// target's file (x86_target.cpp or other_target.cpp), so that the dispatch and
// the mode check defined there inline into them: called in another file, they
// cost 2 % of a block's time (bench/NOTES.md, the public functions' cost).
#pragma once

#include "block_transform.hpp"
#include "floating_point_mode.hpp"
#include "transform_paths.hpp"

namespace {

// Without a guard object: a destructor would need unwinding support, and with
// it the C++ runtime library, in every plug-in. In the usual case, the default
// mode already, the call of the transform is the function's last act: a jump.
template <class Element>
void inDefaultMode(void (*transform)(const Element*, double*), const Element* input, double* output) {
    const blockdct::SavedFloatingPointMode saved = blockdct::enterDefaultFloatingPointMode();
    if (!saved.changed) return transform(input, output);
    transform(input, output);
    blockdct::restoreFloatingPointMode(saved.mode);
}
// Byte forms that give their bits in any mode skip the read of the mode.
void bytesInDefaultMode(void (*transform)(const std::uint8_t*, double*), bool inAnyMode, const std::uint8_t* input,
                        double* output) {
    if (inAnyMode) return transform(input, output);
    inDefaultMode(transform, input, output);
}

} // namespace

void forwardDct8x8(const std::uint8_t* input, double* output) {
    const blockdct::Transforms& path = blockdct::dispatchedPath().transforms;
    bytesInDefaultMode(path.forwardBytes, path.bytesInAnyMode, input, output);
}
void forwardDct8x8(const double* input, double* output) {
    inDefaultMode(blockdct::dispatchedPath().transforms.forwardReals, input, output);
}
void inverseDct8x8(const std::uint8_t* input, double* output) {
    const blockdct::Transforms& path = blockdct::dispatchedPath().transforms;
    bytesInDefaultMode(path.inverseBytes, path.bytesInAnyMode, input, output);
}
void inverseDct8x8(const double* input, double* output) {
    inDefaultMode(blockdct::dispatchedPath().transforms.inverseReals, input, output);
}
