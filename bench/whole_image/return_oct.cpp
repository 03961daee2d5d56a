// return_oct(X): an NDArray of X's size, created and returned and nothing
// else: the host's cost of an oct-file's output.
#include <octave/oct.h>

DEFUN_DLD(return_oct, args, , "return_oct(X): a double array of the size of X, zero-filled") {
    return octave_value(NDArray(args(0).dims()));
}
