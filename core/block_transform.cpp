// The public transforms: each call takes the fastest path this CPU runs, in
// the default floating-point mode.
#include "block_transform.hpp"

#include "floating_point_mode.hpp"
#include "transform_paths.hpp"

using blockdct::DefaultFloatingPointMode;
using blockdct::dispatchedPath;

void forwardDct8x8(const std::uint8_t* input, double* output) {
    DefaultFloatingPointMode mode;
    dispatchedPath().transforms.forwardBytes(input, output);
}
void forwardDct8x8(const double* input, double* output) {
    DefaultFloatingPointMode mode;
    dispatchedPath().transforms.forwardReals(input, output);
}
void inverseDct8x8(const std::uint8_t* input, double* output) {
    DefaultFloatingPointMode mode;
    dispatchedPath().transforms.inverseBytes(input, output);
}
void inverseDct8x8(const double* input, double* output) {
    DefaultFloatingPointMode mode;
    dispatchedPath().transforms.inverseReals(input, output);
}
