// The transforms written the plain way, as loops over the definition: what
// every path computes (transform_kernel.hpp), and what the tests compare them
// against. Each product passes through a volatile, so no compiler
// flag can fuse it into the following addition: this reference holds even
// where a build of the core does not. Every NaN output is the quiet NaN
// 0x7FF8000000000000.
#pragma once

#include "coefficient_table.hpp"
#include "direction.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

inline double roundedProduct(double a, double b) {
    volatile double p = a * b;
    return p;
}

inline double quietNan() {
    const std::uint64_t bits = 0x7FF8000000000000;
    double nan;
    std::memcpy(&nan, &bits, sizeof nan);
    return nan;
}

// Forward: Y = C*X*C'; inverse: X = C'*Y*C. Input elements of any type
// convertible exactly to double.
template <class Element>
void referenceTransform(blockdct::Direction direction, const Element* x, double* y) {
    const bool inverse = direction == blockdct::Direction::inverse;
    auto c = [inverse](int a, int b) { return inverse ? blockdct::dctMatrix[b][a] : blockdct::dctMatrix[a][b]; };
    for (int u = 0; u < 8; ++u) {
        double row[8];
        for (int j = 0; j < 8; ++j) {
            double sum = roundedProduct(c(u, 0), double(x[8 * j]));
            for (int i = 1; i < 8; ++i) sum = sum + roundedProduct(c(u, i), double(x[i + 8 * j]));
            row[j] = sum;
        }
        for (int v = 0; v < 8; ++v) {
            double sum = roundedProduct(c(v, 0), row[0]);
            for (int j = 1; j < 8; ++j) sum = sum + roundedProduct(c(v, j), row[j]);
            y[u + 8 * v] = std::isnan(sum) ? quietNan() : sum;
        }
    }
}
