/* The names of the matrix library's calls under the 7.3 interface, which the
 * 64-bit hosts' own build uses by default. The calls that take or return
 * sizes, dimensions or indices carry the suffix _730 (sizes as size_t): the
 * lines below are the whole list a 64-bit libmx renames. Every other call,
 * mxCreateUninitNumericArray among them (it came later, with size_t sizes
 * from the start), keeps its plain name. The plain names of the renamed calls
 * in a 64-bit host's libmx are older entries with 32-bit int sizes, kept for
 * old files: a 64-bit plug-in must not import them. Builds for 64-bit MATLAB
 * define BLOCKDCT_MX_API_730, which makes mex.h include this; the build reads
 * the same lines to make the import tables and the stand-in host's export
 * tables (see CMakeLists.txt), and tests/check_plugin_exports.sh checks every
 * 64-bit file's imports against them. */
#ifndef BLOCKDCT_MEX_API_730_H
#define BLOCKDCT_MEX_API_730_H

#define mxSetProperty mxSetProperty_730
#define mxGetProperty mxGetProperty_730
#define mxSetField mxSetField_730
#define mxSetFieldByNumber mxSetFieldByNumber_730
#define mxGetFieldByNumber mxGetFieldByNumber_730
#define mxGetField mxGetField_730
#define mxCreateStructMatrix mxCreateStructMatrix_730
#define mxCreateCellMatrix mxCreateCellMatrix_730
#define mxCreateCharMatrixFromStrings mxCreateCharMatrixFromStrings_730
#define mxGetString mxGetString_730
#define mxGetNumberOfDimensions mxGetNumberOfDimensions_730
#define mxGetDimensions mxGetDimensions_730
#define mxSetDimensions mxSetDimensions_730
#define mxSetIr mxSetIr_730
#define mxGetIr mxGetIr_730
#define mxSetJc mxSetJc_730
#define mxGetJc mxGetJc_730
#define mxCreateStructArray mxCreateStructArray_730
#define mxCreateCharArray mxCreateCharArray_730
#define mxCreateNumericArray mxCreateNumericArray_730
#define mxCreateCellArray mxCreateCellArray_730
#define mxCreateLogicalArray mxCreateLogicalArray_730
#define mxGetCell mxGetCell_730
#define mxSetCell mxSetCell_730
#define mxSetNzmax mxSetNzmax_730
#define mxSetN mxSetN_730
#define mxSetM mxSetM_730
#define mxGetNzmax mxGetNzmax_730
#define mxCreateDoubleMatrix mxCreateDoubleMatrix_730
#define mxCreateNumericMatrix mxCreateNumericMatrix_730
#define mxCreateLogicalMatrix mxCreateLogicalMatrix_730
#define mxCreateSparse mxCreateSparse_730
#define mxCreateSparseLogicalMatrix mxCreateSparseLogicalMatrix_730
#define mxGetNChars mxGetNChars_730
#define mxCreateStringFromNChars mxCreateStringFromNChars_730
#define mxCalcSingleSubscript mxCalcSingleSubscript_730

#endif
