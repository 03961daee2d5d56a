// cosfwd_blocks for Octave, as an oct-file.
#include "block_array_oct.hpp"

static const char helpText[] =
#include "cosfwd_blocks_help.inc"
    ;

DEFUN_DLD(cosfwd_blocks, args, , helpText) {
    return runBlockArrayEntry("cosfwd_blocks", blockdct::Direction::forward, args);
}
