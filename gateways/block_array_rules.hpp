// What cosfwd_blocks and cosinv_blocks accept, for every host: each host's
// entry asks its own questions, in this order (the class before any size:
// hosts fail on size questions about cells, structs and function handles),
// and raises "<name>:<reason>" with the message of the first refusal, before
// it creates anything.
#pragma once

#include "block_array.hpp"

#include <cstdio>
#include <cstring>

// The class of an argument, by the host's name for it.
struct ArgumentClass {
    enum Kind { elements, notNumeric, wideIntegers } kind;
    blockdct::ElementType type;
};

inline ArgumentClass classNamed(const char* name) {
    using blockdct::ElementType;
    static const struct { const char* name; ElementType type; } accepted[] = {
        {"double", ElementType::float64}, {"single", ElementType::float32}, {"uint8", ElementType::uint8},
        {"logical", ElementType::logical}, {"int8", ElementType::int8},     {"uint16", ElementType::uint16},
        {"int16", ElementType::int16},     {"uint32", ElementType::uint32}, {"int32", ElementType::int32}};
    for (const auto& a : accepted)
        if (std::strcmp(name, a.name) == 0) return {ArgumentClass::elements, a.type};
    const bool wide = std::strcmp(name, "int64") == 0 || std::strcmp(name, "uint64") == 0;
    return {wide ? ArgumentClass::wideIntegers : ArgumentClass::notNumeric, ElementType::float64};
}

// The first reason to refuse, or none (reason null).
struct Refusal {
    const char* reason = nullptr;
    char message[240] = "";
    explicit operator bool() const { return reason != nullptr; }
};

inline Refusal refusal(const char* reason, const char* message) {
    Refusal r;
    r.reason = reason;
    std::snprintf(r.message, sizeof r.message, "%s", message);
    return r;
}

inline Refusal refusalOfNoInput() {
    return refusal("noInput", "Expected an argument: Y = f(X) or Y = f(X, threads).");
}

inline Refusal refusalOfArray(ArgumentClass c, bool complex, bool sparse) {
    if (c.kind == ArgumentClass::notNumeric)
        return refusal("noNumericData", "X must be a real numeric or logical array; cells, structs, "
                                        "function handles, objects and char are not accepted.");
    if (c.kind == ArgumentClass::wideIntegers)
        return refusal("wideIntegers", "int64 and uint64 arrays are not accepted: not every value is exactly "
                                       "a double. Convert with double() first if that is meant.");
    if (complex) return refusal("complexData", "X must be real; this array is complex.");
    if (sparse) return refusal("sparseData", "X must be full; this array is sparse (use full(X)).");
    return {};
}

// An empty array is accepted whatever its size (it has no tiles).
template <class Size>
Refusal refusalOfSize(const Size* dims, std::size_t ndims) {
    Refusal r;
    const unsigned long long rows = dims[0], columns = dims[1];
    if (rows % 8 == 0 && columns % 8 == 0) return r;
    for (std::size_t i = 0; i < ndims; ++i)
        if (dims[i] == 0) return r;
    const char* which = rows % 8 && columns % 8 ? "rows and columns are" : rows % 8 ? "rows are" : "columns are";
    r.reason = "notTiled";
    std::snprintf(r.message, sizeof r.message,
                  "The numbers of rows and columns must be multiples of 8, but the %s not: X is %llu-by-%llu; "
                  "pad it to %llu-by-%llu.",
                  which, rows, columns, (rows + 7) / 8 * 8, (columns + 7) / 8 * 8);
    return r;
}

constexpr unsigned maxThreads = 1024;

// threads: a real, full, numeric scalar whose value is a whole number from 0
// to maxThreads.
inline Refusal refusalOfThreads(ArgumentClass c, bool complex, bool sparse, unsigned long long elements,
                                double value) {
    const bool scalar = c.kind == ArgumentClass::elements && c.type != blockdct::ElementType::logical &&
                        !complex && !sparse && elements == 1;
    if (scalar && value >= 0 && value <= maxThreads && value == static_cast<unsigned>(value)) return {};
    Refusal r;
    r.reason = "badThreadCount";
    std::snprintf(r.message, sizeof r.message,
                  "The thread count must be a real scalar, a whole number from 0 (one per hardware thread) "
                  "to %u; 1 runs on the caller's thread only.",
                  maxThreads);
    return r;
}

// One element of a numeric array, as a double.
inline double elementValue(const void* data, blockdct::ElementType type) {
    using blockdct::ElementType;
    switch (type) {
    case ElementType::float64: return *static_cast<const double*>(data);
    case ElementType::float32: return *static_cast<const float*>(data);
    case ElementType::uint8:
    case ElementType::logical: return *static_cast<const unsigned char*>(data);
    case ElementType::int8: return *static_cast<const signed char*>(data);
    case ElementType::uint16: return *static_cast<const unsigned short*>(data);
    case ElementType::int16: return *static_cast<const short*>(data);
    case ElementType::uint32: return *static_cast<const unsigned*>(data);
    case ElementType::int32: return *static_cast<const int*>(data);
    }
    return -1;
}

// The shape of the tiling: rows, columns, and every further dimension as pages.
template <class Size>
blockdct::BlockArray blockArrayOf(const Size* dims, std::size_t ndims) {
    blockdct::BlockArray a;
    a.rows = dims[0];
    a.columns = ndims > 1 ? dims[1] : 1;
    for (std::size_t i = 2; i < ndims; ++i) a.pages *= dims[i];
    return a;
}
