#include "block_transform.hpp"

#include "transform_kernel.hpp"

void forwardDct8x8(const std::uint8_t* input, double* output) {
    BlockKernel<ScalarPack, Direction::forward, std::uint8_t>::run(input, output);
}
void forwardDct8x8(const double* input, double* output) {
    BlockKernel<ScalarPack, Direction::forward, double>::run(input, output);
}
void inverseDct8x8(const std::uint8_t* input, double* output) {
    BlockKernel<ScalarPack, Direction::inverse, std::uint8_t>::run(input, output);
}
void inverseDct8x8(const double* input, double* output) {
    BlockKernel<ScalarPack, Direction::inverse, double>::run(input, output);
}
