// The public transforms: each call takes the fastest path this CPU runs, in
// the default floating-point mode.
#include "block_transform.hpp"

#include "floating_point_mode.hpp"
#include "transform_paths.hpp"

namespace {

// Without a guard object: a destructor would need unwinding support, and with
// it the C++ runtime library, in every plug-in.
template <class Element>
void inDefaultMode(void (*transform)(const Element*, double*), const Element* input, double* output) {
    const blockdct::SavedFloatingPointMode saved = blockdct::enterDefaultFloatingPointMode();
    transform(input, output);
    if (saved.changed) blockdct::restoreFloatingPointMode(saved.mode);
}

} // namespace

void forwardDct8x8(const std::uint8_t* input, double* output) {
    inDefaultMode(blockdct::dispatchedPath().transforms.forwardBytes, input, output);
}
void forwardDct8x8(const double* input, double* output) {
    inDefaultMode(blockdct::dispatchedPath().transforms.forwardReals, input, output);
}
void inverseDct8x8(const std::uint8_t* input, double* output) {
    inDefaultMode(blockdct::dispatchedPath().transforms.inverseBytes, input, output);
}
void inverseDct8x8(const double* input, double* output) {
    inDefaultMode(blockdct::dispatchedPath().transforms.inverseReals, input, output);
}
