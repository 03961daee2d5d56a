// cosinv_blocks for Octave, as an oct-file.
#include "block_array_oct.hpp"

static const char helpText[] =
#include "cosinv_blocks_help.inc"
    ;

DEFUN_DLD(cosinv_blocks, args, , helpText) {
    return runBlockArrayEntry("cosinv_blocks", blockdct::Direction::inverse, args);
}
