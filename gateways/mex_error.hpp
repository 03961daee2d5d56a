// How every gateway raises a host error.
#pragma once

#include "mex.h"

#include <cstdio>
#include <cstdlib>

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
