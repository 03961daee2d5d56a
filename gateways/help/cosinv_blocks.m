% COSINV_BLOCKS  Inverse 8-by-8 DCT (DCT-III) of every 8-by-8 tile of an array.
%   Y = cosinv_blocks(X) returns a double array of the size of X in which
%   every 8-by-8 tile (rows 8r+1..8r+8, columns 8c+1..8c+8 of every page)
%   is the inverse transform of the same tile of X, bit for bit what
%   cosinv_reals (or cosinv_bytes, for uint8 and logical X) returns for it.
%   Y = cosinv_blocks(X, threads) sets the number of threads, a whole number
%   from 0 to 1024 of any numeric class: 0 (the default) takes one per CPU
%   this process may run on, 1 runs on the caller's thread only. With the
%   default, arrays of fewer than 8,192 tiles (512-by-512 has 4,096;
%   512-by-1024 has 8,192) run on the caller's thread; with a count given,
%   arrays of fewer than 2,048 tiles (256-by-512 has 2,048); and no more
%   threads are used than give each 1,024 tiles. The result never depends on
%   the thread count.
%   The coefficients are cosfwd_reals' fixed table (see help cosfwd_reals
%   for how results compare with other DCTs).
%
%   X: a real, full array whose numbers of rows and columns are multiples
%   of 8, of class double, single, uint8, logical, int8, uint16, int16,
%   uint32 or int32 (each value taken exactly as a double). An array with
%   no elements gives an empty double array of the same size.
%
%   Errors (raised before anything is created):
%     cosinv_blocks:noInput         no argument
%     cosinv_blocks:noNumericData   cell, struct, function handle, object, char
%     cosinv_blocks:wideIntegers    int64 or uint64 X
%     cosinv_blocks:complexData     complex X
%     cosinv_blocks:sparseData      sparse X
%     cosinv_blocks:notTiled        rows or columns not multiples of 8
%     cosinv_blocks:badThreadCount  threads not a whole number from 0 to 1024
%   and, while it runs:
%     cosinv_blocks:outOfMemory     no memory for the result
%     cosinv_blocks:internal        an internal error (please report it)
%
%   Example:
%     X = reshape(0:255, 16, 16);
%     Y = cosinv_blocks(X);
%     isequal(num2hex(Y(9:16, 1:8)), num2hex(cosinv_reals(X(9:16, 1:8))))  % 1
%
%   See also @SEE_ALSO@.

%!test
%! X = reshape(0:255, 16, 16);
%! Y = cosinv_blocks(X);
%! assert (size (Y), [16 16])
%! assert (isa (Y, 'double') && isreal (Y))
%! assert (num2hex (Y(9:16, 1:8)), num2hex (cosinv_reals (X(9:16, 1:8))))
%! assert (num2hex (cosinv_blocks (uint8 (X), 1)), num2hex (Y))
%!assert (size (cosinv_blocks (zeros (0, 3))), [0 3])
%!error id=cosinv_blocks:noInput cosinv_blocks ()
%!error id=cosinv_blocks:noNumericData cosinv_blocks ({1})
%!error id=cosinv_blocks:wideIntegers cosinv_blocks (int64 (ones (8)))
%!error id=cosinv_blocks:complexData cosinv_blocks (complex (ones (8)))
%!error id=cosinv_blocks:sparseData cosinv_blocks (sparse (ones (8)))
%!error <pad it to 16-by-8> cosinv_blocks (ones (12, 8))
%!error id=cosinv_blocks:badThreadCount cosinv_blocks (ones (8), -1)
%!error <X is 12-by-20-by-3; pad it to 16-by-24-by-3> cosinv_blocks (ones (12, 20, 3))
%!assert (num2hex (cosinv_blocks (ones (8), int64 (4))), num2hex (cosinv_blocks (ones (8))))
%!assert (num2hex (cosinv_blocks (ones (8), 1024)), num2hex (cosinv_blocks (ones (8))))
