// The one gateway definition behind every plug-in: check that the argument
// holds a whole block, take its data, create the 8x8 real double result, hand
// it to the host in plhs[0] and run the transform from one array's data
// straight into the other's. Builds against any host's mex.h.
#pragma once

#include "mex.h"

#include "block_transform.hpp"
#include "mex_export.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The data accessor and the name of each element kind.
inline const double* blockData(const mxArray* array, const double*) { return mxGetPr(array); }
inline const std::uint8_t* blockData(const mxArray* array, const std::uint8_t*) {
    return static_cast<const std::uint8_t*>(mxGetData(array));
}
inline const char* elementKind(const double*) { return "doubles"; }
inline const char* elementKind(const std::uint8_t*) { return "bytes (uint8)"; }

// Raises the host error "<name>:<reason>" with the message the host formats
// from format and args. The host longjmps or throws through this frame, so
// nothing here may need a destructor: the identifier is built in a fixed
// buffer. The host names the plug-in above or in front of the message, so the
// message does not name it again.
template <class... Args>
[[noreturn]] void raiseError(const char* name, const char* reason, const char* format, Args... args) {
    char identifier[64];
    std::snprintf(identifier, sizeof identifier, "%s:%s", name, reason);
    mexErrMsgIdAndTxt(identifier, format, args...);
    std::abort(); // no host returns from mexErrMsgIdAndTxt
}

// Classes whose arrays carry numeric real data: numbers, char and logical.
inline bool holdsRealData(mxClassID c) {
    return c == mxLOGICAL_CLASS || c == mxCHAR_CLASS || (c >= mxDOUBLE_CLASS && c <= mxUINT64_CLASS);
}

// Returns only if prhs[0] holds at least one block of Element in its real
// data. The class is asked before any size: hosts fail on size questions
// about cells, structs and function handles.
template <class Element>
void requireBlock(const char* name, int nrhs, const mxArray* prhs[]) {
    const char* kind = elementKind(static_cast<const Element*>(nullptr));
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
    const Element* input = blockData(prhs[0], static_cast<const Element*>(nullptr));
    const mwSize dims[2] = {8, 8};
    plhs[0] = mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, mxREAL);
    transform(input, mxGetPr(plhs[0]));
}
