% COSFWD_BYTES  Forward 8-by-8 DCT-II of one block of bytes.
%   Y = cosfwd_bytes(X) returns the orthonormal DCT-II of the 8-by-8
%   block X, Y = C*X*C', as a new 8-by-8 real double matrix, where C is the
%   8-by-8 DCT matrix: C(k+1,n+1) = cos(pi*(2n+1)*k/16)/2, with row 1 equal
%   to 1/sqrt(8), held as 64 compiled-in doubles.
%   Those 64 doubles are a fixed set, not the doubles nearest to that
%   formula (see help cosfwd_reals for how results compare with other DCTs).
%
%   X is read as 64 bytes in column order, each the value 0..255: an
%   8-by-8 uint8 matrix, or the first 64 bytes of a larger array. There is
%   no level shift and no scaling.
%
%   Every product and sum is rounded to double in one fixed order, so Y is
%   the same to the last bit on every machine. The result is never rounded
%   to integers, clamped or scaled.
%
%   Errors: cosfwd_bytes:noInput without an argument; cosfwd_bytes:noNumericData
%   for a cell, struct, function handle or object; cosfwd_bytes:tooSmall when
%   the argument's data holds less than one block.
%
%   Example:
%     B = uint8(reshape(0:63, 8, 8));
%     Y = cosfwd_bytes(B);
%     num2hex(Y(1,1))      % 406f7ffffffffffe
%     back = cosinv_reals(Y);   % the block again, to rounding:
%     max(abs(back(:) - double(B(:))))  % below 4e-12 (at most 1.65e-12 over
%                                       % 100,000 random uint8 blocks)
%
%   See also @SEE_ALSO@.

%!test
%! Y = cosfwd_bytes(uint8(reshape(0:63, 8, 8)));
%! assert (num2hex (Y(1,1)), '406f7ffffffffffe')
%! assert (size (Y), [8 8])
%! assert (isa (Y, 'double') && isreal (Y))
%!test % the round trip's bound, on random uint8 blocks
%! for k = 1:500
%!   B = uint8(floor(rand(8) * 256));
%!   assert (max (abs (cosinv_reals (cosfwd_bytes (B))(:) - double (B(:)))) < 4e-12)
%! end
%!error id=cosfwd_bytes:noInput cosfwd_bytes ()
%!error id=cosfwd_bytes:noNumericData cosfwd_bytes ({1})
%!error id=cosfwd_bytes:tooSmall cosfwd_bytes (uint8(zeros(1, 63)))
