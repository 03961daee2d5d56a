// What cosfwd_blocks and cosinv_blocks accept, for every host: each host's
// entry asks its own questions, in this order (the class before any size:
// hosts fail on size questions about cells, structs and function handles),
// and raises "<name>:<reason>" with the message of the first refusal, before
// it creates anything; the call then takes what the check accepted
// (Accepted, and X's dimensions), and asks nothing of it again.
#pragma once

#include "block_array.hpp"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

// The class of an argument, by the host's name for it. int64 and uint64
// arrays are refused as data (not every value is a double) but taken as a
// thread count.
struct ArgumentClass {
    enum Kind { elements, notNumeric, int64s, uint64s } kind;
    blockdct::ElementType type;
    bool wide() const { return kind == int64s || kind == uint64s; }
};

inline ArgumentClass classNamed(const char* name) {
    for (const auto& e : blockdct::elementTypes)
        if (e.hostClass && std::strcmp(name, e.hostClass) == 0) return {ArgumentClass::elements, e.type};
    if (std::strcmp(name, "int64") == 0) return {ArgumentClass::int64s, blockdct::ElementType::float64};
    if (std::strcmp(name, "uint64") == 0) return {ArgumentClass::uint64s, blockdct::ElementType::float64};
    return {ArgumentClass::notNumeric, blockdct::ElementType::float64};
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
    if (c.wide())
        return refusal("wideIntegers", "int64 and uint64 arrays are not accepted: not every value is exactly "
                                       "a double. Convert with double() first if that is meant.");
    if (complex) return refusal("complexData", "X must be real; this array is complex.");
    if (sparse) return refusal("sparseData", "X must be full; this array is sparse (use full(X)).");
    return Refusal();
}

// What an exception thrown in a call becomes, called in the handler that
// caught it: the host's error "<name>:<reason>". No C++ exception may leave a
// plug-in's entry into a host: MATLAB would report it without the plug-in's
// name or identifier, and a host built with another C++ runtime cannot catch
// it at all.
inline Refusal refusalOfCaughtException() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return refusal("outOfMemory", "Out of memory: the result, or the threads that write it, could not be had.");
    } catch (const std::system_error& e) {
        Refusal r = refusal("systemError", "The system refused the call's threads or their locks: ");
        std::snprintf(r.message + std::strlen(r.message), sizeof r.message - std::strlen(r.message), "%s.", e.what());
        return r;
    } catch (const std::exception& e) {
        Refusal r = refusal("internal", "Internal error (please report it): ");
        std::snprintf(r.message + std::strlen(r.message), sizeof r.message - std::strlen(r.message), "%s.", e.what());
        return r;
    } catch (...) {
        return refusal("internal", "Internal error (please report it): an unknown exception.");
    }
}

// An empty array is accepted whatever its size (it has no tiles). The
// message gives every dimension, so that the padded size is the one to make.
template <class Size>
Refusal refusalOfSize(const Size* dims, std::size_t ndims) {
    Refusal r;
    const unsigned long long rows = dims[0], columns = dims[1];
    if (rows % 8 == 0 && columns % 8 == 0) return r;
    for (std::size_t i = 0; i < ndims; ++i)
        if (dims[i] == 0) return r;
    char pages[120] = "";
    for (std::size_t i = 2, used = 0; i < ndims && used < sizeof pages; ++i)
        used += std::snprintf(pages + used, sizeof pages - used, "-by-%llu", static_cast<unsigned long long>(dims[i]));
    const char* which = rows % 8 && columns % 8 ? "rows and columns are" : rows % 8 ? "rows are" : "columns are";
    r.reason = "notTiled";
    std::snprintf(r.message, sizeof r.message,
                  "The numbers of rows and columns must be multiples of 8, but the %s not: X is %llu-by-%llu%s; "
                  "pad it to %llu-by-%llu%s.",
                  which, rows, columns, pages, (rows + 7) / 8 * 8, (columns + 7) / 8 * 8, pages);
    return r;
}

using blockdct::maxThreads;

// What an entry accepted: X's element type and the thread count (0, one per
// CPU, where none is given).
struct Accepted {
    blockdct::ElementType type = blockdct::ElementType::float64;
    unsigned threads = 0;
};

// threads: a real, full, numeric scalar of any numeric class, integers
// int64 and uint64 included, whose value is a whole number from 0 to
// maxThreads; the count accepted is set in threads.
inline Refusal refusalOfThreads(ArgumentClass c, bool complex, bool sparse, unsigned long long elements,
                                double value, unsigned& threads) {
    const bool numeric = (c.kind == ArgumentClass::elements && c.type != blockdct::ElementType::logical) || c.wide();
    const bool scalar = numeric && !complex && !sparse && elements == 1;
    if (scalar && value >= 0 && value <= maxThreads && value == static_cast<unsigned>(value)) {
        threads = static_cast<unsigned>(value);
        return Refusal();
    }
    Refusal r;
    r.reason = "badThreadCount";
    std::snprintf(r.message, sizeof r.message,
                  "The thread count must be a real scalar, a whole number from 0 (one per CPU this process may "
                  "run on) to %u; 1 runs on the caller's thread only.",
                  maxThreads);
    return r;
}

// One element of a numeric array, as a double (int64 and uint64 rounded to
// the nearest double, which keeps every value from 0 to maxThreads exact).
// Logical is refused whatever its value, and no host has a float16 class:
// neither is read (-1 refuses either).
inline double elementValue(const void* data, ArgumentClass c) {
    using blockdct::ElementType;
    if (c.kind == ArgumentClass::int64s) return static_cast<double>(*static_cast<const long long*>(data));
    if (c.kind == ArgumentClass::uint64s) return static_cast<double>(*static_cast<const unsigned long long*>(data));
    return blockdct::withElementType(c.type, [data](auto tag) {
        using Tag = decltype(tag);
        if constexpr (Tag::type == ElementType::logical || Tag::type == ElementType::float16) return -1.0;
        else return static_cast<double>(*static_cast<const typename Tag::Value*>(data));
    });
}

// The shape of the tiling: rows, columns, and every further dimension as pages.
template <class Size>
blockdct::BlockArray blockArrayOf(const Size* dims, std::size_t ndims) {
    std::size_t pages = 1;
    for (std::size_t i = 2; i < ndims; ++i) pages *= dims[i];
    return blockdct::columnMajorArray(dims[0], ndims > 1 ? dims[1] : 1, pages);
}
