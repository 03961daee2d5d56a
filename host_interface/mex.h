/* The part of the MEX host interface that this project's plug-ins use, written
 * from the host's documented calling interface so that the gateways build and
 * run without the host's own headers. Types and values follow the host's ABI:
 * mwSize is the pointer-sized unsigned integer (32 bits on 32-bit Windows),
 * the class numbering is the host's, all calls use the C calling convention. */
#ifndef BLOCKDCT_PLATFORM_MEX_H
#define BLOCKDCT_PLATFORM_MEX_H

#include <stddef.h>

#ifdef BLOCKDCT_MX_API_730
#include "mex_api_730.h"
#endif

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

typedef struct mxArray_tag mxArray;
typedef size_t mwSize;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS, /* 6 */
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS,
    mxOPAQUE_CLASS,
    mxOBJECT_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* The plug-in's entry point, called by the host. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
/* Asked by 64-bit hosts' loaders, where a plug-in defines it: the release
 * that built it and the interface it was built for. */
void mexfilerequiredapiversion(unsigned int* built_by_rel, unsigned int* target_api_ver);

/* Matrix library (libmx). */
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid, mxComplexity flag);
/* The same without filling the data with zeros (hosts since R2015a). */
mxArray* mxCreateUninitNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid, mxComplexity flag);
double* mxGetPr(const mxArray* array);
void* mxGetData(const mxArray* array);
mxClassID mxGetClassID(const mxArray* array);
bool mxIsSparse(const mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);
mwSize mxGetNzmax(const mxArray* array);
size_t mxGetElementSize(const mxArray* array);
mwSize mxGetNumberOfDimensions(const mxArray* array);
const mwSize* mxGetDimensions(const mxArray* array);
bool mxIsComplex(const mxArray* array);

/* MEX library (libmex): raises an error in the caller and does not return. */
void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...);

#ifdef __cplusplus
}
#endif

#endif
