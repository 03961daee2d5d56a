// The MEX definition behind cosfwd_blocks and cosinv_blocks: check the
// arguments by the shared rules, create the result without filling it and let
// the whole-array layer write every tile of it straight from the input's data.
#pragma once

#include "block_array_rules.hpp"
#include "mex_error.hpp"
#include "mex_export.hpp"

#if defined(_WIN32) && !defined(_WIN64)
#include <windows.h>
#endif

// The host's class names by mxClassID (at namespace scope: see elementTypes).
constexpr const char* mexClassNames[] = {"unknown", "cell",   "struct", "logical", "char",  "void",
                                         "double",  "single", "int8",   "uint8",   "int16", "uint16",
                                         "int32",   "uint32", "int64",  "uint64"};

inline ArgumentClass classOf(const mxArray* array) {
    const mxClassID id = mxGetClassID(array);
    return classNamed(id >= 0 && id < sizeof mexClassNames / sizeof mexClassNames[0] ? mexClassNames[id] : "other");
}

// What the MEX entry accepted: the shared part, and X's dimensions.
struct MexArguments : Accepted {
    const mwSize* dims = nullptr;
    mwSize ndims = 0;
};

// The first reason to refuse the arguments, asking the host in a fixed
// order; where there is none, what was accepted is in accepted.
inline Refusal refusalOfArguments(int nrhs, const mxArray* prhs[], MexArguments& accepted) {
    if (nrhs < 1) return refusalOfNoInput();
    const mxArray* x = prhs[0];
    const ArgumentClass c = classOf(x);
    if (Refusal r = refusalOfArray(c, c.kind == ArgumentClass::elements && mxIsComplex(x),
                                   c.kind == ArgumentClass::elements && mxIsSparse(x)))
        return r;
    accepted.type = c.type;
    accepted.dims = mxGetDimensions(x);
    accepted.ndims = mxGetNumberOfDimensions(x);
    if (Refusal r = refusalOfSize(accepted.dims, accepted.ndims)) return r;
    if (nrhs < 2) return Refusal();
    const mxArray* t = prhs[1];
    const ArgumentClass tc = classOf(t);
    if (tc.kind == ArgumentClass::notNumeric) return refusalOfThreads(tc, false, false, 0, 0, accepted.threads);
    const bool complex = mxIsComplex(t), sparse = mxIsSparse(t);
    const size_t elements = sparse ? 0 : mxGetNumberOfElements(t);
    return refusalOfThreads(tc, complex, sparse, elements, elements == 1 ? elementValue(mxGetData(t), tc) : -1,
                            accepted.threads);
}

// A double array of these dimensions whose elements are not set. 32-bit
// MATLAB releases before R2015a lack mxCreateUninitNumericArray; there the
// call is looked up at run time and the zero-filled kind made without it.
inline mxArray* createUnfilled(mwSize ndims, const mwSize* dims) {
#if defined(_WIN32) && !defined(_WIN64)
    typedef mxArray* (*Create)(mwSize, const mwSize*, mxClassID, mxComplexity);
    const HMODULE libmx = GetModuleHandleA("libmx.dll");
    const FARPROC found = libmx ? GetProcAddress(libmx, "mxCreateUninitNumericArray") : nullptr;
    const Create create = found ? reinterpret_cast<Create>(found) : mxCreateNumericArray;
    return create(ndims, dims, mxDOUBLE_CLASS, mxREAL);
#else
    return mxCreateUninitNumericArray(ndims, dims, mxDOUBLE_CLASS, mxREAL);
#endif
}

// The host's error is raised outside the handler: a host may leave
// mexErrMsgIdAndTxt by longjmp, which must not skip the end of a catch.
inline void runBlockArrayGateway(const char* name, blockdct::Direction direction, mxArray* plhs[], int nrhs,
                                 const mxArray* prhs[]) {
    MexArguments accepted;
    if (const Refusal r = refusalOfArguments(nrhs, prhs, accepted)) raiseError(name, r.reason, "%s", r.message);
    const mxArray* x = prhs[0];
    plhs[0] = createUnfilled(accepted.ndims, accepted.dims);
    if (mxGetNumberOfElements(x) == 0) return;
    Refusal failure;
    try {
        blockdct::transformBlocks(direction, mxGetData(x), accepted.type, mxGetPr(plhs[0]),
                                  blockArrayOf(accepted.dims, accepted.ndims), accepted.threads);
    } catch (...) {
        failure = refusalOfCaughtException();
    }
    if (failure) raiseError(name, failure.reason, "%s", failure.message);
}
