// What the tests that call plug-ins through the stand-in host share: a
// snapshot of an argument's data, to show it comes back unchanged; the
// sentinel left in output slots a plug-in must not write; and the shape of a
// good result.
#pragma once

#include "standin_host.h"

#include <cstring>
#include <vector>

// The argument's real data followed by its imaginary data, byte for byte.
inline std::vector<unsigned char> snapshot(const mxArray* a) {
    const size_t n = standinDataBytes(a);
    std::vector<unsigned char> bytes(n * (standinIsComplex(a) ? 2 : 1));
    if (n) std::memcpy(bytes.data(), mxGetData(a), n);
    if (n && standinIsComplex(a)) std::memcpy(bytes.data() + n, standinImagData(a), n);
    return bytes;
}

// Never a valid array: any slot still holding it was not written.
inline mxArray* const untouched = reinterpret_cast<mxArray*>(0x5a5a5a5a);

inline bool isRealDouble8x8(const mxArray* r) {
    return r && r != untouched && mxGetClassID(r) == mxDOUBLE_CLASS && !standinIsComplex(r) && !mxIsSparse(r) &&
           standinNumberOfDimensions(r) == 2 && standinDimensions(r)[0] == 8 && standinDimensions(r)[1] == 8;
}
