/* The stand-in host: a matrix library of this project's own, offering the
 * calls of mex.h plus what a test host needs to build any argument (class,
 * dimensions, complexity, sparsity), call a plug-in's entry point and catch
 * the error it raises. Built as the in-process library of the native tests and
 * as the stand-in libmx.dll / libmex.dll of the win32 host. */
#ifndef BLOCKDCT_STANDIN_HOST_H
#define BLOCKDCT_STANDIN_HOST_H

#include "mex.h"

#if defined(_WIN32) && defined(BLOCKDCT_BUILDING_STANDIN)
#define STANDIN_API __declspec(dllexport)
#elif defined(_WIN32)
#define STANDIN_API __declspec(dllimport)
#else
#define STANDIN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*MexEntry)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

/* Full array of any class, zero-filled; data is NULL when it has no elements. */
STANDIN_API mxArray* standinCreateArray(mxClassID classid, mwSize ndim, const mwSize* dims, mxComplexity flag);
/* Sparse m-by-n array with room for nzmax stored elements. */
STANDIN_API mxArray* standinCreateSparse(mxClassID classid, mwSize m, mwSize n, mwSize nzmax, mxComplexity flag);
STANDIN_API void standinDestroyArray(mxArray* array);

STANDIN_API mwSize standinNumberOfDimensions(const mxArray* array);
STANDIN_API const mwSize* standinDimensions(const mxArray* array);
STANDIN_API bool standinIsComplex(const mxArray* array);
STANDIN_API void* standinImagData(const mxArray* array);
STANDIN_API size_t standinDataBytes(const mxArray* array); /* of the real data */
STANDIN_API int standinLiveArrays(void);

/* Calls a plug-in entry; returns 1 when it raised an error (or the entry is
   null: standin:noEntry), 0 otherwise. */
STANDIN_API int standinCall(MexEntry entry, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
STANDIN_API const char* standinLastErrorId(void);
STANDIN_API const char* standinLastErrorMessage(void);
/* How the MEX library hands a raised error back to standinCall; does not return. */
STANDIN_API void standinRaise(const char* identifier, const char* message);

#ifdef __cplusplus
}
#endif

#endif
