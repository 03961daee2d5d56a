// What the loader of a 64-bit MATLAB asks a MEX file before calling it: the
// release that built it and the interface it was built for. 0x07300000 is the
// 7.3 interface, whose names the file imports (see mex_api_730.h). The release
// is this project's own mark, R2017b written in hexadecimal digits: the first
// release whose mex command builds for this interface by default.
#include "mex.h"

#include "mex_export.hpp"

extern "C" BLOCKDCT_MEX_EXPORT void mexfilerequiredapiversion(unsigned int* built_by_rel, unsigned int* target_api_ver) {
    *built_by_rel = 0x2017b;
    *target_api_ver = 0x07300000;
}
