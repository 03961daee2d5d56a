// How a plug-in exports its entry point, and nothing else: on ELF targets the
// build hides every other symbol; on Windows the module definition file names
// the one export.
#pragma once

#if defined(_WIN32)
#define BLOCKDCT_MEX_EXPORT
#else
#define BLOCKDCT_MEX_EXPORT __attribute__((visibility("default")))
#endif
