// Element k of a numeric array made by the stand-in host, as a double (the
// class's own value; bytes for logical and uint8).
#pragma once

#include "mex.h"

#include <cstdint>
#include <cstring>

inline double elementAsDouble(const mxArray* a, size_t k) {
    const auto* p = static_cast<const unsigned char*>(mxGetData(a));
    auto as = [&](auto zero) {
        decltype(zero) v;
        std::memcpy(&v, p + k * sizeof v, sizeof v);
        return double(v);
    };
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: return as(0.0);
    case mxSINGLE_CLASS: return as(0.0f);
    case mxINT8_CLASS: return as(std::int8_t());
    case mxINT16_CLASS: return as(std::int16_t());
    case mxUINT16_CLASS: return as(std::uint16_t());
    case mxINT32_CLASS: return as(std::int32_t());
    case mxUINT32_CLASS: return as(std::uint32_t());
    case mxINT64_CLASS: return as(std::int64_t());
    case mxUINT64_CLASS: return as(std::uint64_t());
    default: return as(std::uint8_t());
    }
}

// Sets element k of a numeric array to value in the array's class; false,
// setting nothing, where the class cannot hold the value exactly.
inline bool setElement(mxArray* a, size_t k, double value) {
    auto* p = static_cast<unsigned char*>(mxGetData(a));
    auto as = [&](auto zero) {
        const decltype(zero) v = static_cast<decltype(zero)>(value);
        if (double(v) != value) return false;
        std::memcpy(p + k * sizeof v, &v, sizeof v);
        return true;
    };
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: return as(0.0);
    case mxSINGLE_CLASS: return as(0.0f);
    case mxINT8_CLASS: return value >= -128 && value <= 127 && as(std::int8_t());
    case mxUINT8_CLASS: return value >= 0 && value <= 255 && as(std::uint8_t());
    case mxINT16_CLASS: return as(std::int16_t());
    case mxUINT16_CLASS: return as(std::uint16_t());
    case mxINT32_CLASS: return as(std::int32_t());
    case mxUINT32_CLASS: return as(std::uint32_t());
    case mxINT64_CLASS: return as(std::int64_t());
    case mxUINT64_CLASS: return as(std::uint64_t());
    default: return false;
    }
}
