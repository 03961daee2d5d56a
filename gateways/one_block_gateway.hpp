// The gateway definition behind the one-block plug-ins (cosfwd_reals,
// cosinv_reals, cosfwd_bytes, cosinv_bytes): check that the argument holds a
// whole block, take its data, create the 8x8 real double result, hand it to
// the host in plhs[0] and run the transform from one array's data straight
// into the other's. Builds against any host's mex.h.
#pragma once

#include "mex.h"

#include "block_transform.hpp"
#include "mex_error.hpp"
#include "mex_export.hpp"

#include <cstdint>

// Each element type a block may hold: its name in messages and the host's
// accessor of its data. Another type has neither, and does not compile.
template <class Element>
struct BlockElement;
template <>
struct BlockElement<double> {
    static constexpr const char* name = "doubles";
    static const double* data(const mxArray* array) { return mxGetPr(array); }
};
template <>
struct BlockElement<std::uint8_t> {
    static constexpr const char* name = "bytes (uint8)";
    static const std::uint8_t* data(const mxArray* array) { return static_cast<const std::uint8_t*>(mxGetData(array)); }
};

// Classes whose arrays carry numeric real data: numbers, char and logical.
inline bool holdsRealData(mxClassID c) {
    return c == mxLOGICAL_CLASS || c == mxCHAR_CLASS || (c >= mxDOUBLE_CLASS && c <= mxUINT64_CLASS);
}

// Returns only if prhs[0] holds at least one block of Element in its real
// data. The class is asked before any size: hosts fail on size questions
// about cells, structs and function handles.
template <class Element>
void requireBlock(const char* name, int nrhs, const mxArray* prhs[]) {
    const char* kind = BlockElement<Element>::name;
    const unsigned long long needed = 64 * sizeof(Element);
    if (nrhs < 1) raiseError(name, "noInput", "Expected one argument: an 8-by-8 block of %s.", kind);
    const mxArray* array = prhs[0];
    if (!holdsRealData(mxGetClassID(array)))
        raiseError(name, "noNumericData",
                   "Expected an 8-by-8 block of %s in numeric, char or logical data; the argument has none.",
                   kind);
    const unsigned long long stored = mxIsSparse(array) ? mxGetNzmax(array) : mxGetNumberOfElements(array);
    const unsigned long long bytes = stored * mxGetElementSize(array);
    if (bytes < needed)
        raiseError(name, "tooSmall",
                   "Expected an 8-by-8 block of %s: %llu bytes of real data, but the argument holds %llu.", kind,
                   needed, bytes);
}

template <class Element>
void runGateway(const char* name, void (*transform)(const Element*, double*), mxArray* plhs[], int nrhs,
                const mxArray* prhs[]) {
    requireBlock<Element>(name, nrhs, prhs);
    const Element* input = BlockElement<Element>::data(prhs[0]);
    const mwSize dims[2] = {8, 8};
    plhs[0] = mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, mxREAL);
    transform(input, mxGetPr(plhs[0]));
}
