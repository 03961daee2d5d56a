// The one gateway definition behind every plug-in: check that the argument
// holds a whole block, take its data, create the 8x8 real double result, hand
// it to the host in plhs[0] and run the transform from one array's data
// straight into the other's. Builds against any host's mex.h.
#pragma once

#include "mex.h"

#include "block_transform.hpp"
#include "mex_export.hpp"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// The data accessor and the name of each element kind.
inline const double* blockData(const mxArray* array, const double*) { return mxGetPr(array); }
inline const std::uint8_t* blockData(const mxArray* array, const std::uint8_t*) {
    return static_cast<const std::uint8_t*>(mxGetData(array));
}
inline const char* elementKind(const double*) { return "doubles"; }
inline const char* elementKind(const std::uint8_t*) { return "bytes (uint8)"; }

// Raises the host error "<name>:<reason>"; the host unwinds, so it does not return.
inline void raiseError(const char* name, const char* reason, const char* format, ...) {
    char identifier[64], message[256];
    std::snprintf(identifier, sizeof identifier, "%s:%s", name, reason);
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    mexErrMsgIdAndTxt(identifier, "%s", message);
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
    const Element* kind = nullptr;
    const unsigned long needed = 64 * sizeof(Element);
    if (nrhs < 1)
        raiseError(name, "noInput", "%s needs one argument: an 8-by-8 block of %s.", name, elementKind(kind));
    const mxArray* array = prhs[0];
    if (!holdsRealData(mxGetClassID(array)))
        raiseError(name, "noNumericData",
                   "%s reads an 8-by-8 block of %s from numeric, char or logical data; the argument has none.",
                   name, elementKind(kind));
    const unsigned long long stored = mxIsSparse(array) ? mxGetNzmax(array) : mxGetNumberOfElements(array);
    const unsigned long long bytes = stored * mxGetElementSize(array);
    if (bytes < needed)
        raiseError(name, "tooSmall",
                   "%s needs an 8-by-8 block of %s: %lu bytes of real data, but the argument holds %lu.", name,
                   elementKind(kind), needed, static_cast<unsigned long>(bytes));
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
