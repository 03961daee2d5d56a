% COSINV_REALS  Inverse 8-by-8 DCT of one block of doubles.
%   X = cosinv_reals(Y) returns the orthonormal inverse DCT (DCT-III) of the
%   8-by-8 block Y, X = C'*Y*C, as a new 8-by-8 real double matrix, where C is the
%   8-by-8 DCT matrix: C(k+1,n+1) = cos(pi*(2n+1)*k/16)/2, with row 1 equal
%   to 1/sqrt(8), held as 64 compiled-in doubles.
%   Those 64 doubles are a fixed set, not the doubles nearest to that
%   formula (see help cosfwd_reals for how results compare with other DCTs).
%
%   Y is read as 64 doubles in column order: an 8-by-8 double matrix,
%   or the first 64 elements of a larger double array (a complex array
%   gives its real parts). Values are used as they are, NaN and Inf included.
%
%   Every product and sum is rounded to double in one fixed order, so X is
%   the same to the last bit on every machine. The result is never rounded
%   to integers, clamped or scaled.
%
%   Errors: cosinv_reals:noInput without an argument; cosinv_reals:noNumericData
%   for a cell, struct, function handle or object; cosinv_reals:tooSmall when
%   the argument's data holds less than one block.
%
%   Example:
%     Y = reshape(0:63, 8, 8);
%     X = cosinv_reals(Y);
%     num2hex(X(1,1))      % 4065aec793c1143e
%     back = cosfwd_reals(X);   % Y again, to rounding:
%     max(abs(back(:) - Y(:)))  % below 4e-12 for the coefficients of blocks
%                               % of 0..255 (at most 2.13e-12 over 100,000
%                               % random such blocks)
%
%   See also @SEE_ALSO@.

%!test
%! X = cosinv_reals(reshape(0:63, 8, 8));
%! assert (num2hex (X(1,1)), '4065aec793c1143e')
%! assert (size (X), [8 8])
%! assert (isa (X, 'double') && isreal (X))
%!test % the round trip's bound, on the coefficients of random blocks of 0..255
%! for k = 1:500
%!   Y = cosfwd_reals(floor(rand(8) * 256));
%!   assert (max (abs (cosfwd_reals (cosinv_reals (Y))(:) - Y(:))) < 4e-12)
%! end
%!error id=cosinv_reals:noInput cosinv_reals ()
%!error id=cosinv_reals:noNumericData cosinv_reals ({1})
%!error id=cosinv_reals:tooSmall cosinv_reals (zeros(1, 63))
