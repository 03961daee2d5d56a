/* The names of the matrix library's calls under the 7.3 interface, which the
 * 64-bit hosts' own build uses by default: the calls that take or return
 * sizes or dimensions carry the suffix _730 (sizes as size_t). The plain names
 * in a 64-bit host's libmx are older entries with 32-bit int sizes, kept for
 * old files: a 64-bit plug-in must not import them. The other calls keep their
 * plain names. Builds for 64-bit MATLAB define BLOCKDCT_MX_API_730, which makes
 * mex.h include this; the build reads the same lines to make the import
 * tables (see CMakeLists.txt). */
#ifndef BLOCKDCT_MEX_API_730_H
#define BLOCKDCT_MEX_API_730_H

#define mxCreateNumericArray mxCreateNumericArray_730
#define mxCreateUninitNumericArray mxCreateUninitNumericArray_730
#define mxGetNzmax mxGetNzmax_730
#define mxGetDimensions mxGetDimensions_730
#define mxGetNumberOfDimensions mxGetNumberOfDimensions_730

#endif
