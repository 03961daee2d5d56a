// Helpers shared by the test programs: bit views of doubles and sample blocks.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

using Block = std::array<double, 64>;
using ByteBlock = std::array<std::uint8_t, 64>;

inline std::uint64_t bitsOf(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline double fromBits(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

inline std::string hexOf(double v) {
    char text[19];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(bitsOf(v)));
    return text;
}

// Same bits, NaN included: every NaN the core writes is 0x7FF8000000000000.
inline bool sameResult(double a, double b) { return bitsOf(a) == bitsOf(b); }

constexpr std::uint64_t quietNanBits = 0x7FF8000000000000;

inline Block filled(double v) {
    Block b;
    b.fill(v);
    return b;
}

inline Block impulse(int row, int col, double v) {
    Block b = filled(0.0);
    b[row + 8 * col] = v;
    return b;
}

inline Block ramp() {
    Block b;
    for (int k = 0; k < 64; ++k) b[k] = k;
    return b;
}

inline ByteBlock toBytes(const Block& b) {
    ByteBlock bytes;
    for (int k = 0; k < 64; ++k) bytes[k] = static_cast<std::uint8_t>(b[k]);
    return bytes;
}

// Random doubles of one kind per block, drawn to reach every corner of the
// arithmetic: rounding in ordinary sums, underflow to subnormals and zero,
// overflow to infinity, cancellation between signs, and non-finite inputs.
enum class ValueKind { bytes, moderate, wideRange, subnormal, nearOverflow, anyBits, count };

inline double randomValue(ValueKind kind, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    switch (kind) {
    case ValueKind::bytes: return static_cast<double>(rng() % 256);
    case ValueKind::moderate: return 1000.0 * unit(rng);
    case ValueKind::wideRange: return std::ldexp(unit(rng), static_cast<int>(rng() % 2000) - 1000);
    case ValueKind::subnormal: return std::ldexp(unit(rng), -1020 - static_cast<int>(rng() % 60));
    case ValueKind::nearOverflow: return std::ldexp(unit(rng), 1020 + static_cast<int>(rng() % 4));
    default: return fromBits(rng());
    }
}

inline Block randomBlock(ValueKind kind, std::mt19937_64& rng) {
    Block b;
    for (double& v : b) v = randomValue(kind, rng);
    return b;
}
