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
    default: return as(std::uint8_t());
    }
}
