// Element k of a numeric array made by the stand-in host, as a double (the
// class's own value; bytes for logical and uint8), and back.
#pragma once

#include "mex.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

// Calls f with a value of the C++ type that holds one element of class c
// (uint8_t for logical and for every class without numeric elements).
template <class F>
decltype(auto) withElementTypeOf(mxClassID c, F&& f) {
    switch (c) {
    case mxDOUBLE_CLASS: return f(0.0);
    case mxSINGLE_CLASS: return f(0.0f);
    case mxINT8_CLASS: return f(std::int8_t());
    case mxINT16_CLASS: return f(std::int16_t());
    case mxUINT16_CLASS: return f(std::uint16_t());
    case mxINT32_CLASS: return f(std::int32_t());
    case mxUINT32_CLASS: return f(std::uint32_t());
    case mxINT64_CLASS: return f(std::int64_t());
    case mxUINT64_CLASS: return f(std::uint64_t());
    default: return f(std::uint8_t());
    }
}

inline double elementAsDouble(const mxArray* a, size_t k) {
    const auto* p = static_cast<const unsigned char*>(mxGetData(a));
    return withElementTypeOf(mxGetClassID(a), [&](auto zero) {
        decltype(zero) v;
        std::memcpy(&v, p + k * sizeof v, sizeof v);
        return double(v);
    });
}

// Sets element k of a numeric array to value in the array's class; false,
// setting nothing, where the class cannot hold the value exactly (a NaN
// only in double and single).
inline bool setElement(mxArray* a, size_t k, double value) {
    const mxClassID c = mxGetClassID(a);
    if (c < mxDOUBLE_CLASS || c > mxUINT64_CLASS) return false; // not numeric, or logical
    auto* p = static_cast<unsigned char*>(mxGetData(a));
    return withElementTypeOf(c, [&](auto zero) {
        using T = decltype(zero);
        // Converting a value outside an integer type's range is undefined.
        if constexpr (std::is_integral_v<T>) {
            const double beyond = 2.0 * double(std::numeric_limits<T>::max() / 2 + 1); // max + 1, exactly
            if (!(value >= double(std::numeric_limits<T>::lowest()) && value < beyond)) return false;
        }
        const T v = static_cast<T>(value);
        if (double(v) != value && value == value) return false; // NaN is NaN in either float type
        std::memcpy(p + k * sizeof v, &v, sizeof v);
        return true;
    });
}
