// One table of test blocks, the same on every target, through one target's
// transforms: each run writes its outputs' bytes, and the runs of all targets
// are compared with the recorded expected outputs (identity_compare.cpp).
//
//   identity_table inputs FILE          write the input blocks (for Octave)
//   identity_table core FILE [PATH]     outputs of the core (dispatched, or PATH)
//   identity_table layouts PREFIX [PATH]  outputs of the strided forms of PATH
//                                       (dispatched: the whole-array layer's)
//                                       for each layout of input and output,
//                                       into PREFIX-x<o>-y<o>.bin, o C (row-major)
//                                       or F (column-major)
//   identity_table reference FILE       outputs of the plain-loop transform, from
//                                       which expected_outputs.bin was recorded
//   identity_table plugins FILE DIR     outputs through the plug-ins in DIR
//
// Files are raw little-endian doubles on every target (byte-swapped on
// big-endian ones), compared byte for byte, NaN included. Every file holds
// the outputs in the same order and layout, whatever layout made them, so
// all are compared with the one recording. Inputs: 256 double blocks, then 64 byte
// blocks (as doubles). Outputs: for each input block in that order, its
// forward transform, then its inverse.
#include "block_transform.hpp"
#include "reference_transform.hpp"
#include "path_table.hpp"
#include "floating_point_mode.hpp"
#if BLOCKDCT_IDENTITY_PLUGINS
#include "plugin_loader.hpp"
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int doubleBlocks = 256, byteBlocks = 64;

// splitmix64: integer arithmetic only, so every target draws the same blocks.
struct Draw {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t n) { return next() % n; }
};

double fromFields(std::uint64_t sign, std::uint64_t exponent, std::uint64_t mantissa) {
    std::uint64_t bits = (sign << 63) | (exponent << 52) | (mantissa & ((1ull << 52) - 1));
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Values of one class: 0 byte values, 1 moderate, 2 wide range, 3 subnormal,
// 4 near overflow, 5 non-finite among bytes, 6 any of these per element. The
// draws are sequenced one per statement: the order in which a call's
// arguments are evaluated differs between compilers and targets.
double value(int kind, Draw& d) {
    if (kind == 6) kind = static_cast<int>(d.below(6));
    if (kind == 0) return static_cast<double>(d.below(256));
    if (kind == 5) {
        const std::uint64_t r = d.below(8);
        if (r < 3) return r == 0 ? fromFields(0, 2047, 1ull << 51) : r == 1 ? INFINITY : -INFINITY;
        return static_cast<double>(d.below(256));
    }
    const std::uint64_t sign = d.below(2);
    const std::uint64_t exponent = kind == 1 ? 1023 + d.below(10)        // 1 .. 1024
                                   : kind == 2 ? 1023 - 300 + d.below(600) // 2^-300 .. 2^300
                                   : kind == 3 ? 0                         // subnormal
                                               : 2040 + d.below(7);        // near overflow
    const std::uint64_t mantissa = d.next();
    return fromFields(sign, exponent, mantissa);
}

std::vector<double> inputBlocks() {
    std::vector<double> blocks;
    Draw d{20261222};
    for (int b = 0; b < doubleBlocks; ++b) {
        const int kind = b % 8;
        for (int k = 0; k < 64; ++k) {
            if (kind < 7) {
                blocks.push_back(value(kind, d));
            } else { // structured: zeros, -0.0, constants, impulses, ramps
                const int form = (b / 8) % 4;
                const double v = form == 0 ? ((b / 32) % 2 ? -0.0 : 0.0) : form == 1 ? double(b) : form == 2 ? double(k == b % 64) * 255 : double(k);
                blocks.push_back(v);
            }
        }
    }
    for (int b = 0; b < byteBlocks; ++b)
        for (int k = 0; k < 64; ++k) blocks.push_back(b == 0 ? 0.0 : b == 1 ? 255.0 : b == 2 ? double(k) : double(d.below(256)));
    return blocks;
}

// A double's bytes in little-endian order, whatever the target's order.
void toLittleEndian(double& v) {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    if (first == 1) return;
    unsigned char bytes[8];
    std::memcpy(bytes, &v, 8);
    for (int k = 0; k < 4; ++k) std::swap(bytes[k], bytes[7 - k]);
    std::memcpy(&v, bytes, 8);
}

bool write(const char* file, std::vector<double> values) {
    for (double& v : values) toLittleEndian(v);
    FILE* f = std::fopen(file, "wb");
    bool ok = f && std::fwrite(values.data(), sizeof(double), values.size(), f) == values.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "cannot write %s\n", file);
    return ok;
}

bool read(const char* file, std::vector<double>& values) {
    FILE* f = std::fopen(file, "rb");
    if (!f) return false;
    double v;
    values.clear();
    while (std::fread(&v, sizeof v, 1, f) == 1) {
        toLittleEndian(v); // the same swap back
        values.push_back(v);
    }
    std::fclose(f);
    return true;
}

// Runs forward and inverse, for doubles and for bytes, through any four transforms.
std::vector<double> outputs(const blockdct::Transforms& f) {
    const std::vector<double> in = inputBlocks();
    std::vector<double> out(in.size() * 2);
    for (int b = 0; b < doubleBlocks + byteBlocks; ++b) {
        double* y = &out[b * 128];
        if (b < doubleBlocks) {
            f.forward.reals(&in[b * 64], y);
            f.inverse.reals(&in[b * 64], y + 64);
        } else {
            std::uint8_t bytes[64];
            for (int k = 0; k < 64; ++k) bytes[k] = static_cast<std::uint8_t>(in[b * 64 + k]);
            f.forward.bytes(bytes, y);
            f.inverse.bytes(bytes, y + 64);
        }
    }
    return out;
}

// A path's strided forms in one layout, as the four transforms of contiguous
// blocks: the block is laid out as the layout says, in a padded plane (tiles
// of a larger array), and the output read back in column order.
struct StridedLayout {
    const char* name;
    bool inputRowMajor, outputRowMajor;
};
constexpr StridedLayout stridedLayouts[] = {{"xF-yF", false, false}, {"xC-yF", true, false},
                                            {"xF-yC", false, true}, {"xC-yC", true, true}};
constexpr std::ptrdiff_t plane = 13; // a line stride of neither 8 nor a power of two
const blockdct::Transforms* stridedPath;
const StridedLayout* stridedLayout;

template <bool inverse, class Element>
void throughStridedForm(const Element* input, double* output) {
    const StridedLayout& l = *stridedLayout;
    const blockdct::Transforms& t = *stridedPath;
    const blockdct::StridedForms& forms = inverse ? (l.outputRowMajor ? t.inverse.intoRows : t.inverse.intoColumns)
                                                  : (l.outputRowMajor ? t.forward.intoRows : t.forward.intoColumns);
    const std::ptrdiff_t row = l.inputRowMajor ? plane : 1, column = l.inputRowMajor ? 1 : plane;
    Element x[8 * plane];
    double y[8 * plane];
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) x[i * row + j * column] = input[i + 8 * j];
    if constexpr (sizeof(Element) == 1) forms.bytes(x, row, column, y, plane);
    else forms.reals(x, row, column, y, plane);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) output[u + 8 * v] = y[l.outputRowMajor ? u * plane + v : u + v * plane];
}

#if BLOCKDCT_IDENTITY_PLUGINS
// The four plug-ins as transforms: each call goes through the host interface.
MexEntry plugins[4];

template <int which, class Element>
void throughPlugin(const Element* input, double* output) {
    const mwSize dims[2] = {8, 8};
    mxArray* argument = standinCreateArray(sizeof(Element) == 1 ? mxUINT8_CLASS : mxDOUBLE_CLASS, 2, dims, mxREAL);
    std::memcpy(mxGetData(argument), input, 64 * sizeof(Element));
    const mxArray* prhs[1] = {argument};
    mxArray* plhs[1] = {nullptr};
    if (standinCall(plugins[which], 1, plhs, 1, prhs) == 0 && plhs[0]) {
        std::memcpy(output, mxGetPr(plhs[0]), 64 * sizeof(double));
        standinDestroyArray(plhs[0]);
    } else {
        for (int k = 0; k < 64; ++k) output[k] = 0.0; // shows up as a difference
    }
    standinDestroyArray(argument);
}
#endif

template <blockdct::Direction direction, class Element>
void reference(const Element* input, double* output) {
    referenceTransform(direction, input, output);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "inputs" && argc == 3) return write(argv[2], inputBlocks()) ? 0 : 1;
    if (mode == "core" && (argc == 3 || argc == 4)) {
        blockdct::Transforms f = {{blockdct::forwardDct8x8, blockdct::forwardDct8x8}, {blockdct::inverseDct8x8, blockdct::inverseDct8x8}};
        if (argc == 4) {
            bool known = false;
            for (const blockdct::TransformPath& p : blockdct::transformPaths())
                if (argv[3] == std::string(p.name)) {
                    if (!p.runsHere()) {
                        std::fprintf(stderr, "path %s cannot run here\n", argv[3]);
                        return 1;
                    }
                    f = p.transforms;
                    known = true;
                }
            if (!known) return std::fprintf(stderr, "unknown path %s\n", argv[3]), 2;
        }
        return write(argv[2], outputs(f)) ? 0 : 1;
    }
    if (mode == "layouts" && (argc == 3 || argc == 4)) {
        const blockdct::TransformPath* path = &blockdct::dispatchedPath();
        if (argc == 4) {
            path = nullptr;
            for (const blockdct::TransformPath& p : blockdct::transformPaths())
                if (argv[3] == std::string(p.name)) path = &p;
            if (!path) return std::fprintf(stderr, "unknown path %s\n", argv[3]), 2;
            if (!path->runsHere()) return std::fprintf(stderr, "path %s cannot run here\n", argv[3]), 1;
        }
        // The strided forms run under the whole-array layer's guard.
        const blockdct::DefaultFloatingPointMode mode;
        stridedPath = &path->transforms;
        const blockdct::Transforms f = {
            {throughStridedForm<false, std::uint8_t>, throughStridedForm<false, double>},
            {throughStridedForm<true, std::uint8_t>, throughStridedForm<true, double>}};
        for (const StridedLayout& l : stridedLayouts) {
            stridedLayout = &l;
            if (!write((std::string(argv[2]) + "-" + l.name + ".bin").c_str(), outputs(f))) return 1;
        }
        return 0;
    }
    if (mode == "reference" && argc == 3) {
        const blockdct::Transforms f = {
            {reference<blockdct::Direction::forward, std::uint8_t>, reference<blockdct::Direction::forward, double>},
            {reference<blockdct::Direction::inverse, std::uint8_t>, reference<blockdct::Direction::inverse, double>}};
        return write(argv[2], outputs(f)) ? 0 : 1;
    }
#if BLOCKDCT_IDENTITY_PLUGINS
    if (mode == "plugins" && argc == 4) {
        for (int k = 0; k < 4; ++k)
            if (!(plugins[k] = loadPlugin(argv[3], pluginNames[k])))
                return std::fprintf(stderr, "cannot load %s from %s\n", pluginNames[k], argv[3]), 1;
        const blockdct::Transforms f = {{throughPlugin<2, std::uint8_t>, throughPlugin<0, double>},
                                        {throughPlugin<3, std::uint8_t>, throughPlugin<1, double>}};
        return write(argv[2], outputs(f)) ? 0 : 1;
    }
#endif
    std::fprintf(stderr, "usage: see the head of identity_table.cpp\n");
    return 2;
}
