// The stand-in MEX library: formats the message and hands the error back to
// the call in progress, as a host jumps or throws back to its own prompt.
#include "standin_host.h"

#include <cstdarg>
#include <cstdio>

extern "C" void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    standinRaise(identifier, message);
}
