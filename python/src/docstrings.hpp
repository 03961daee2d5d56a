// The functions' help: what the MATLAB help of cosfwd_blocks and
// cosinv_blocks says, for numpy arrays. The first lines are the signature
// Python's inspect and help() show. The thread rule's numbers are the
// layer's constants (tiling/worker_pool.cpp, maxThreads), as the test
// help_facts checks.
#pragma once

// The help text that both directions share, built when compiled: neighbouring string literals join
// into one, so var, word and plugin must be literals themselves, not variables. Keep the space
// between a closing quote and a parameter's name, because since C++11 a name right after the quote
// is read as a literal suffix and the parameter would not be replaced. Every line but the last
// needs its backslash, and a // comment inside would swallow the lines after it. The body ends
// without a semicolon, which the user of the macro supplies.
#define BLOCKDCT_ARRAY_HELP(var, word, plugin)                                                   \
    "\n"                                                                                         \
    var ": anything numpy.asarray takes, with at least two dimensions; axes names\n"             \
    "the tiles' rows and columns (default the first two, so an H x W x C image\n"                \
    "is read as MATLAB reads it; a stack N x H x W takes axes=(1, 2)). Their\n"                  \
    "lengths must be multiples of 8. Every layout is read in place (C or\n"                      \
    "Fortran order, transposes, negative and non-unit strides, views).\n"                        \
    "dtypes: float64; uint8 and bool through the byte transform (cos" word "_bytes);\n"          \
    "float32, float16, int8, uint16, int16, uint32 and int32 converted exactly\n"                \
    "to double, tile by tile, with no full-size copy. Only a byte-swapped or\n"                  \
    "misaligned array, or one whose strides are not whole elements, is copied\n"                 \
    "whole first. An array with no elements gives an empty float64 array of\n"                   \
    "the same shape.\n"                                                                          \
    "\n"                                                                                         \
    "threads: 0 (the default) takes one thread per CPU this process may run on,\n"               \
    "1 runs on the caller's thread only. With the default, arrays of fewer than\n"               \
    "8,192 tiles run on the caller's thread; with a count given, arrays of fewer\n"              \
    "than 2,048; and no more threads are used than give each 1,024 tiles. The\n"                 \
    "tiles are split into contiguous runs of equal size, one per thread. The\n"                  \
    "result never depends on the thread count. The GIL is released while the\n"                  \
    "tiles are transformed. Ctrl-C during a call is raised (KeyboardInterrupt)\n"                \
    "once the call has returned; the call runs to its end. On CPython 3.12\n"                    \
    "and later, os.fork() after a call that left worker threads waiting (one\n"                  \
    "that used more than one thread, on a machine of more than one CPU) prints\n"                \
    "CPython's DeprecationWarning that the process is multi-threaded; the child\n"               \
    "still calls, with worker threads of its own.\n"                                             \
    "\n"                                                                                         \
    "out: a float64 array of " var "'s shape, of any strides that keep its\n"                    \
    "elements apart, written in place and returned; it may be " var " itself. One\n"             \
    "that overlaps " var " in another layout, is misaligned, or whose strides\n"                 \
    "interleave its axes gets the results through a temporary of its size.\n"                    \
    "\n"                                                                                         \
    "Errors (raised before anything is written):\n"                                              \
    "  TypeError   " var " of complex, int64, uint64, object, string or bytes dtype;\n"          \
    "              out not a float64 ndarray; " var " or out a masked array (numpy.ma),\n"       \
    "              whose mask a transform cannot keep; threads not an int (bool\n"               \
    "              included)\n"                                                                  \
    "  ValueError  fewer than two dimensions; tile axes not multiples of 8\n"                    \
    "              (\"" var ", as handed to this call, is 12-by-20 along axes\n"                 \
    "              (0, 1); pad it to 16-by-24 ...\", and for an N x H x W stack\n"               \
    "              \"... pass axes=(1, 2)\"); threads outside 0..1024;\n"                        \
    "              bad axes; out of another shape, read-only, or with strides\n"                 \
    "              that make two elements one\n"                                                 \
    "\n"                                                                                         \
    "Example:\n"                                                                                 \
    "  >>> import numpy as np, blockdct\n"                                                       \
    "  >>> " var " = np.arange(256.0).reshape(16, 16)\n"                                         \
    "  >>> z = blockdct." plugin "(" var ")\n"                                                   \
    "  >>> z.shape, z.dtype\n"                                                                   \
    "  ((16, 16), dtype('float64'))\n"                                                           \
    "  >>> blockdct." plugin "(" var ".astype(np.uint8), threads=1).tobytes() == z.tobytes()\n"  \
    "  True\n"

// Python splits this string at the line holding only two dashes and the empty line after it: what
// stands before becomes the signature, the rest the help. If that marker or the leading name
// changes, inspect finds no signature and the raw line shows up in the help. $module stands for
// the module object and is left out of the signature shown; the bare * makes threads, axes and out
// keyword-only. The defaults here are only text, so they must be kept equal to those the argument
// parsing uses. With r = 1 and c = 2 the tile is x[8:16, 16:24], and its element x[9, 18] is
// tile[1, 2], that is X(2, 3).
static const char forwardDoc[] =
    "forward($module, x, *, threads=0, axes=(0, 1), out=None)\n"
    "--\n"
    "\n"
    "Forward 8-by-8 DCT-II of every 8-by-8 tile of an array.\n"
    "\n"
    "Returns a new C-ordered float64 array of x's shape in which every tile\n"
    "x[8r:8r+8, 8c:8c+8] (along axes) is bit for bit what the MATLAB and Octave\n"
    "plug-in cosfwd_reals (cosfwd_bytes, for uint8 and bool x) returns for that\n"
    "tile as the matrix X with X(i+1, j+1) = tile[i, j]: rows along axes[0],\n"
    "columns along axes[1]. NaN outputs are the one quiet NaN.\n"
    "The coefficients are the plug-ins' fixed table of 64 doubles, not the\n"
    "doubles nearest to the cosines: on tiles of 0..255 the error against an\n"
    "exact DCT is typically about 8 units in the last place of the tile's\n"
    "largest |result|, where plain products of the nearest doubles give about 1.\n"
    BLOCKDCT_ARRAY_HELP("x", "fwd", "forward");

// The three macro arguments must agree with the text above them: "y" is the parameter in the
// signature, "inv" completes the name cosinv_bytes, and "inverse" is the function the example
// calls. The example stores its result in z because y is already the input here. Its input is
// 0..255 in a 16-by-16 array, so astype(np.uint8) loses nothing and the byte transform can be
// compared bit for bit with the double one; a larger arange would wrap at 256 and the two results
// would differ. The error figures are this direction's own and must not be copied from the forward
// help.
static const char inverseDoc[] =
    "inverse($module, y, *, threads=0, axes=(0, 1), out=None)\n"
    "--\n"
    "\n"
    "Inverse 8-by-8 DCT-II of every 8-by-8 tile of an array.\n"
    "\n"
    "Returns a new C-ordered float64 array of y's shape in which every tile\n"
    "y[8r:8r+8, 8c:8c+8] (along axes) is bit for bit what the MATLAB and Octave\n"
    "plug-in cosinv_reals (cosinv_bytes, for uint8 and bool y) returns for that\n"
    "tile as the matrix Y with Y(i+1, j+1) = tile[i, j]: rows along axes[0],\n"
    "columns along axes[1]. NaN outputs are the one quiet NaN.\n"
    "The coefficients are the plug-ins' fixed table of 64 doubles, not the\n"
    "doubles nearest to the cosines: on the forward transforms of tiles of\n"
    "0..255 the error against an exact inverse is typically about 14 units in\n"
    "the last place of the tile's largest |result|, where plain products of\n"
    "the nearest doubles give about 3.\n"
    BLOCKDCT_ARRAY_HELP("y", "inv", "inverse");

// This text has no signature line and no dashes, since a module is not called and its help is
// shown as it stands. Like the two strings above it is a static array, so it lives as long as the
// program or library holding it and a pointer to it stays good while that is loaded; each source
// file that includes this header gets a copy of its own.
static const char moduleDoc[] =
    "The orthonormal 8-by-8 DCT-II of every 8-by-8 tile of a numpy array, and\n"
    "its inverse, bit for bit as the MATLAB and Octave plug-ins give it.";
