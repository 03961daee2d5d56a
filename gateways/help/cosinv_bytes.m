% COSINV_BYTES  Inverse 8-by-8 DCT of one block of bytes.
%   X = cosinv_bytes(Y) returns the orthonormal inverse DCT (DCT-III) of the
%   8-by-8 block Y, X = C'*Y*C, as a new 8-by-8 real double matrix, where C is the
%   8-by-8 DCT matrix: C(k+1,n+1) = cos(pi*(2n+1)*k/16)/2, with row 1 equal
%   to 1/sqrt(8), held as 64 compiled-in doubles.
%   Those 64 doubles are a fixed set, not the doubles nearest to that
%   formula (see help cosfwd_reals for how results compare with other DCTs).
%
%   Y is read as 64 bytes in column order, each the value 0..255: an
%   8-by-8 uint8 matrix, or the first 64 bytes of a larger array. There is
%   no level shift and no scaling; the bytes are taken as coefficients
%   as they are (no dequantisation).
%
%   Every product and sum is rounded to double in one fixed order, so X is
%   the same to the last bit on every machine. The result is never rounded
%   to integers, clamped or scaled.
%
%   Errors: cosinv_bytes:noInput without an argument; cosinv_bytes:noNumericData
%   for a cell, struct, function handle or object; cosinv_bytes:tooSmall when
%   the argument's data holds less than one block.
%
%   Example:
%     B = uint8(reshape(0:63, 8, 8));
%     X = cosinv_bytes(B);
%     num2hex(X(1,1))      % 4065aec793c1143e
%     back = cosfwd_reals(X);   % the coefficients again, to rounding:
%     max(abs(back(:) - double(B(:))))  % below 2e-12 (at most 9.38e-13 over
%                                       % 100,000 random uint8 blocks)
%
%   See also @SEE_ALSO@.

%!test
%! X = cosinv_bytes(uint8(reshape(0:63, 8, 8)));
%! assert (num2hex (X(1,1)), '4065aec793c1143e')
%! assert (size (X), [8 8])
%! assert (isa (X, 'double') && isreal (X))
%!test % the round trip's bound, on random uint8 coefficients
%! for k = 1:500
%!   B = uint8(floor(rand(8) * 256));
%!   assert (max (abs (cosfwd_reals (cosinv_bytes (B))(:) - double (B(:)))) < 2e-12)
%! end
%!error id=cosinv_bytes:noInput cosinv_bytes ()
%!error id=cosinv_bytes:noNumericData cosinv_bytes ({1})
%!error id=cosinv_bytes:tooSmall cosinv_bytes (uint8(zeros(1, 63)))
