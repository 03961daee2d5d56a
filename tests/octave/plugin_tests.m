% End-to-end checks of one Octave plug-in, in Octave's own test blocks:
% every result compared bit for bit (num2hex) with a reference written here
% in plain Octave, the argument unchanged, and every bad argument refused
% with the named error while Octave keeps running. The plug-in is the one
% BLOCKDCT_PLUGIN names; octave-cli runs with the plug-ins on the path:
%
%   BLOCKDCT_PLUGIN=cosfwd_reals octave-cli --path build/octave --path tests/octave \
%     --eval "test plugin_tests.m"

%!function C = dct_table()
%!  bits = ['3FD6A09E667F3BCC';'3FD6A09E667F3BCC';'3FD6A09E667F3BCC';'3FD6A09E667F3BCC'; ...
%!          '3FD6A09E667F3BCC';'3FD6A09E667F3BCC';'3FD6A09E667F3BCC';'3FD6A09E667F3BCC'; ...
%!          '3FDF6297CFF75CB0';'3FDA9B66290EA1A3';'3FD1C73B39AE68C9';'3FB8F8B83C69A60D'; ...
%!          'BFB8F8B83C69A608';'BFD1C73B39AE68C6';'BFDA9B66290EA1A4';'BFDF6297CFF75CB0'; ...
%!          '3FDD906BCF328D46';'3FC87DE2A6AEA964';'BFC87DE2A6AEA962';'BFDD906BCF328D46'; ...
%!          'BFDD906BCF328D47';'BFC87DE2A6AEA96D';'3FC87DE2A6AEA967';'3FDD906BCF328D44'; ...
%!          '3FDA9B66290EA1A3';'BFB8F8B83C69A608';'BFDF6297CFF75CB0';'BFD1C73B39AE68C8'; ...
%!          '3FD1C73B39AE68C5';'3FDF6297CFF75CB2';'3FB8F8B83C69A5FE';'BFDA9B66290EA199'; ...
%!          '3FD6A09E667F3BCD';'BFD6A09E667F3BCC';'BFD6A09E667F3BCE';'3FD6A09E667F3BCB'; ...
%!          '3FD6A09E667F3BCE';'BFD6A09E667F3BC5';'BFD6A09E667F3BC9';'3FD6A09E667F3BC4'; ...
%!          '3FD1C73B39AE68C9';'BFDF6297CFF75CB0';'3FB8F8B83C69A60C';'3FDA9B66290EA1A6'; ...
%!          'BFDA9B66290EA1A2';'BFB8F8B83C69A641';'3FDF6297CFF75CAF';'BFD1C73B39AE68C2'; ...
%!          '3FC87DE2A6AEA964';'BFDD906BCF328D47';'3FDD906BCF328D44';'BFC87DE2A6AEA965'; ...
%!          'BFC87DE2A6AEA971';'3FDD906BCF328D4C';'BFDD906BCF328D49';'3FC87DE2A6AEA924'; ...
%!          '3FB8F8B83C69A60D';'BFD1C73B39AE68C8';'3FDA9B66290EA1A6';'BFDF6297CFF75CB2'; ...
%!          '3FDF6297CFF75CB0';'BFDA9B66290EA198';'3FD1C73B39AE68DC';'BFB8F8B83C69A598'];
%!  C = reshape(hex2num(bits), 8, 8).';   % C(k+1, n+1): row k = frequency
%!endfunction

% The transform as defined: per output row u, each sum of eight products from
% its first product on, in increasing index order; elementwise over columns.
%!function Y = reference(X, inverse)
%!  C = dct_table();
%!  if (inverse)
%!    C = C.';
%!  end
%!  Y = zeros(8);
%!  for u = 1:8
%!    row = C(u,1) * X(1,:);
%!    for i = 2:8
%!      row = row + C(u,i) * X(i,:);
%!    end
%!    for v = 1:8
%!      s = C(v,1) * row(1);
%!      for j = 2:8
%!        s = s + C(v,j) * row(j);
%!      end
%!      Y(u,v) = s;
%!    end
%!  end
%!endfunction

% The first block the plug-in reads from an argument's real data: its
% first 64 bytes, or its first 512 bytes as 64 doubles. Octave stores logical
% and char elements in one byte each.
%!function X = first_block(A, bytes)
%!  if (iscomplex(A))
%!    A = real(A);
%!  end
%!  A = full(A);
%!  if (islogical(A) || ischar(A))
%!    raw = uint8(A(:).');
%!  else
%!    raw = typecast(A(:).', 'uint8');
%!  end
%!  if (bytes)
%!    X = reshape(double(raw(1:64)), 8, 8);
%!  else
%!    X = reshape(typecast(raw(1:512), 'double'), 8, 8);
%!  end
%!endfunction

% Equal bits, where the reference's NaNs (whose sign and payload Octave's
% arithmetic leaves to the CPU) are each the one quiet NaN every plug-in
% writes, 0x7FF8000000000000.
%!function ok = same_bits(Y, expected)
%!  nans = isnan(expected);
%!  quiet = ! any (nans(:)) || all (strcmpi (cellstr (num2hex (Y(nans))), '7ff8000000000000'));
%!  ok = isequal(isnan(Y), nans) && quiet && isequal(num2hex(Y(! nans)), num2hex(expected(! nans)));
%!endfunction

%!test % same_bits tells NaNs apart by their bits
%! quiet = hex2num('7FF8000000000000');
%! assert (same_bits ([1, quiet], [1, NaN]));
%! for other = {'FFF8000000000000', '7FF8000000000001', '7FF0000000000001'}
%!   assert (! same_bits ([1, hex2num(other{1})], [1, NaN]), 'NaN %s taken for the quiet NaN', other{1});
%! end

%!shared name, f, inverse, bytes, own, ramp
%! name = getenv ('BLOCKDCT_PLUGIN');
%! f = str2func (name);
%! inverse = strncmp (name, 'cosinv', 6);
%! bytes = strcmp (name(end-4:end), 'bytes');
%! if (bytes)
%!   own = @uint8;
%! else
%!   own = @double;
%! end
%! ramp = reshape (0:63, 8, 8);

%!test % every kind of argument: the reference's bits, the argument unchanged, further arguments ignored
%! rand ('seed', 42);
%! wide = (rand (8) - 0.5) .* 10 .^ round (40 * (rand (8) - 0.5));
%! args = {'8x8 ramp', own(ramp); ...
%!         '64x1', own(ramp(:)); ...
%!         '1x64', own(ramp(:).'); ...
%!         '16x16', own(mod(reshape(0:255, 16, 16) * 7, 251)); ...
%!         '8x8x3', own(reshape(mod(0:191, 200), 8, 8, 3)); ...
%!         'sparse 8x8', sparse(double(ramp + 1)); ...
%!         'logical', true(1, 512)};
%! if (bytes)
%!   args(end+1,:) = {'255s', uint8(255 * ones(8))};
%!   args(end+1,:) = {'int8 with negatives', int8(reshape(-32:31, 8, 8))};
%!   args(end+1,:) = {'double ones', ones(8)};
%!   args(end+1,:) = {'char 8x8', char(reshape(65:128, 8, 8))};
%!   args(end+1,:) = {'logical 8x8', logical(mod(ramp, 3))};
%! else
%!   args(end+1,:) = {'wide range', wide};
%!   args(end+1,:) = {'with NaN and Inf', [ramp(:, 1:6), [NaN; zeros(7, 1)], [Inf; -Inf; zeros(6, 1)]]};
%!   args(end+1,:) = {'complex 8x8', ramp + 1e300i};
%!   args(end+1,:) = {'negative zeros', -zeros(8)};
%!   args(end+1,:) = {'uint8 1x512', uint8(mod(0:511, 256))};
%! end
%! for a = 1:rows (args)
%!   what = sprintf ('%s on %s', name, args{a, 1});
%!   A = args{a, 2};
%!   % A copy of its own: a plain copy shares A's data, so it would change with it.
%!   before = A;
%!   before(1) = before(1);
%!   expected = reference (first_block (A, bytes), inverse);
%!   Y = f(A);
%!   assert (isa (Y, 'double') && isreal (Y) && ! issparse (Y) && isequal (size (Y), [8 8]), ...
%!           '%s: not an 8x8 real double', what);
%!   assert (same_bits (Y, expected), '%s: bits differ from the reference', what);
%!   assert (isequaln (A, before), '%s: the argument changed', what);
%!   assert (same_bits (f(A, 'ignored', {}), expected), '%s: further arguments changed the result', what);
%! end

%!test % no output asked for: the result still arrives in ans
%! f(ramp);
%! assert (num2hex (ans), num2hex (f(ramp)));

%!test % bytes and doubles of the same values give the same bits
%! if (bytes)
%!   other = str2func (strrep (name, 'bytes', 'reals'));
%!   assert (num2hex (f(uint8 (ramp))), num2hex (other (ramp)));
%! end

%!test % arguments without a block are refused by name, and Octave runs on
%! bad = {'noInput', {}; ...
%!        'noNumericData', {{1, 2}}; ...
%!        'noNumericData', {struct('a', 1)}; ...
%!        'noNumericData', {@sin}; ...
%!        'noNumericData', {containers.Map()}; ...
%!        'tooSmall', {[]}; ...
%!        'tooSmall', {zeros(0, 64)}; ...
%!        'tooSmall', {own(zeros(1, 63))}; ...
%!        'tooSmall', {sparse(8, 8)}};
%! if (! bytes)
%!   bad(end+1,:) = {'tooSmall', {uint8(ones(8))}};
%!   bad(end+1,:) = {'tooSmall', {single(ones(8))}};
%! end
%! for b = 1:rows (bad)
%!   id = [name ':' bad{b, 1}];
%!   raised = '';
%!   try
%!     f(bad{b, 2}{:});
%!   catch err
%!     raised = err.identifier;
%!   end
%!   assert (strcmp (raised, id), 'bad argument %d: expected %s, got "%s"', b, id, raised);
%! end
