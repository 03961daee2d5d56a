// A program of a C++ user of the installed library: the identity table's
// blocks through the public block functions and, in one call per element
// type, through the whole-array layer, which must agree to the bit.
//   consumer INPUTS OUTPUTS
// INPUTS: 256 double blocks, then 64 byte blocks as doubles; OUTPUTS: for each
// block its forward transform, then its inverse (the identity table's files,
// little-endian, as this machine is).
#include <blockdct/block_array.hpp>
#include <blockdct/block_transform.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t doubleBlocks = 256, byteBlocks = 64, blocks = doubleBlocks + byteBlocks;

// Forward and inverse of n blocks of 8x8 as n pages, through the layer,
// interleaved as the table holds them.
template <class Element>
std::vector<double> throughLayer(const Element* input, std::size_t n) {
    const blockdct::BlockArray array = blockdct::columnMajorArray(8, 8, n);
    std::vector<double> forward(64 * n), inverse(64 * n), out(128 * n);
    blockdct::forwardDctBlocks(input, forward.data(), array);
    blockdct::inverseDctBlocks(input, inverse.data(), array);
    for (std::size_t b = 0; b < n; ++b) {
        std::memcpy(&out[128 * b], &forward[64 * b], 64 * sizeof(double));
        std::memcpy(&out[128 * b + 64], &inverse[64 * b], 64 * sizeof(double));
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return std::fprintf(stderr, "usage: consumer INPUTS OUTPUTS\n"), 2;
    std::vector<double> in(64 * blocks);
    FILE* f = std::fopen(argv[1], "rb");
    if (!f || std::fread(in.data(), sizeof(double), in.size(), f) != in.size())
        return std::fprintf(stderr, "cannot read %s\n", argv[1]), 1;
    std::fclose(f);
    std::vector<std::uint8_t> bytes(64 * byteBlocks);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(in[64 * doubleBlocks + k]);

    std::vector<double> out(128 * blocks);
    for (std::size_t b = 0; b < doubleBlocks; ++b) {
        blockdct::forwardDct8x8(&in[64 * b], &out[128 * b]);
        blockdct::inverseDct8x8(&in[64 * b], &out[128 * b + 64]);
    }
    for (std::size_t b = 0; b < byteBlocks; ++b) {
        double* y = &out[128 * (doubleBlocks + b)];
        blockdct::forwardDct8x8(&bytes[64 * b], y);
        blockdct::inverseDct8x8(&bytes[64 * b], y + 64);
    }
    const std::vector<double> reals = throughLayer(in.data(), doubleBlocks);
    const std::vector<double> ofBytes = throughLayer(bytes.data(), byteBlocks);
    if (std::memcmp(reals.data(), out.data(), reals.size() * sizeof(double)) != 0 ||
        std::memcmp(ofBytes.data(), &out[128 * doubleBlocks], ofBytes.size() * sizeof(double)) != 0)
        return std::fprintf(stderr, "the whole-array layer and the block functions differ\n"), 1;

    f = std::fopen(argv[2], "wb");
    const bool written = f && std::fwrite(out.data(), sizeof(double), out.size(), f) == out.size();
    if (!f || std::fclose(f) != 0 || !written) return std::fprintf(stderr, "cannot write %s\n", argv[2]), 1;
    return 0;
}
