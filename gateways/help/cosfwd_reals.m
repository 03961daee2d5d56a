% COSFWD_REALS  Forward 8-by-8 DCT-II of one block of doubles.
%   Y = cosfwd_reals(X) returns the orthonormal DCT-II of the 8-by-8
%   block X, Y = C*X*C', as a new 8-by-8 real double matrix, where C is the
%   8-by-8 DCT matrix: C(k+1,n+1) = cos(pi*(2n+1)*k/16)/2, with row 1 equal
%   to 1/sqrt(8), held as 64 compiled-in doubles.
%
%   Those 64 doubles are a fixed set, the definition of the results' bits,
%   and not the doubles nearest to that formula: 52 of them differ from the
%   nearest, by up to 115 units in the last place, and C*C' misses the
%   identity by 1.4e-15 (the nearest doubles: 1.4e-16). So results differ
%   in their last bits from other DCTs: over 10^6 random blocks of integers
%   0..255, the largest difference from scipy.fft.dctn(X, norm='ortho'), and
%   from a product with the nearest doubles, was 2.0e-12; from Octave's own
%   C*X*C' with C computed by cos as above it is up to 1.4e-13 (1.7e-13 for
%   C'*X*C).
%
%   X is read as 64 doubles in column order: an 8-by-8 double matrix,
%   or the first 64 elements of a larger double array (a complex array
%   gives its real parts). Values are used as they are, NaN and Inf included.
%
%   Every product and sum is rounded to double in one fixed order, so Y is
%   the same to the last bit on every machine. The result is never rounded
%   to integers, clamped or scaled.
%
%   Errors: cosfwd_reals:noInput without an argument; cosfwd_reals:noNumericData
%   for a cell, struct, function handle or object; cosfwd_reals:tooSmall when
%   the argument's data holds less than one block.
%
%   Example:
%     X = reshape(0:63, 8, 8);
%     Y = cosfwd_reals(X);
%     num2hex(Y(1,1))      % 406f7ffffffffffe
%     back = cosinv_reals(Y);   % X again, to rounding:
%     max(abs(back(:) - X(:)))  % below 4e-12 for blocks of 0..255 (at most
%                               % 1.65e-12 over 100,000 random such blocks)
%
%   See also @SEE_ALSO@.

%!test
%! Y = cosfwd_reals(reshape(0:63, 8, 8));
%! assert (num2hex (Y(1,1)), '406f7ffffffffffe')
%! assert (size (Y), [8 8])
%! assert (isa (Y, 'double') && isreal (Y))
%!test % the round trip's bound, on random blocks of 0..255
%! for k = 1:500
%!   X = floor(rand(8) * 256);
%!   assert (max (abs (cosinv_reals (cosfwd_reals (X))(:) - X(:))) < 4e-12)
%! end
%!error id=cosfwd_reals:noInput cosfwd_reals ()
%!error id=cosfwd_reals:noNumericData cosfwd_reals ({1})
%!error id=cosfwd_reals:tooSmall cosfwd_reals (zeros(1, 63))
