% A short tour of the Octave plug-ins: one block there and back.
X = reshape(0:63, 8, 8);
Y = cosfwd_reals(X);
printf("cosfwd_reals of the 8x8 block 0..63 (column order), top-left corner:\n");
printf("%12.6f %12.6f %12.6f %12.6f\n", Y(1:4, 1:4).');
printf("Y(1,1) = %.17g, bits %s\n", Y(1,1), num2hex(Y(1,1)));
B = cosinv_reals(Y);
printf("cosinv_reals brings it back within %.3g (largest deviation).\n", max(abs(B(:) - X(:))));
same = isequal(num2hex(cosfwd_bytes(uint8(X))), num2hex(Y));
printf("cosfwd_bytes on the same values as uint8 gives the same bits: %s\n", mat2str(same));
try
  cosfwd_reals(uint8(X));
catch err
  printf("A uint8 block given to cosfwd_reals is refused: %s\n", err.identifier);
end
