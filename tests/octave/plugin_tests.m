% End-to-end checks of the Octave plug-ins, run by octave-cli with the plug-in
% directory on the path: every result compared bit for bit(num2hex) with a
% reference written here in plain Octave, and every bad argument must raise
% the named error while Octave keeps running. The plug-ins' names are the
% script's arguments.
1;

function C = dct_table()
  bits = ['3FD6A09E667F3BCC';'3FD6A09E667F3BCC';'3FD6A09E667F3BCC';'3FD6A09E667F3BCC'; ...
          '3FD6A09E667F3BCC';'3FD6A09E667F3BCC';'3FD6A09E667F3BCC';'3FD6A09E667F3BCC'; ...
          '3FDF6297CFF75CB0';'3FDA9B66290EA1A3';'3FD1C73B39AE68C9';'3FB8F8B83C69A60D'; ...
          'BFB8F8B83C69A608';'BFD1C73B39AE68C6';'BFDA9B66290EA1A4';'BFDF6297CFF75CB0'; ...
          '3FDD906BCF328D46';'3FC87DE2A6AEA964';'BFC87DE2A6AEA962';'BFDD906BCF328D46'; ...
          'BFDD906BCF328D47';'BFC87DE2A6AEA96D';'3FC87DE2A6AEA967';'3FDD906BCF328D44'; ...
          '3FDA9B66290EA1A3';'BFB8F8B83C69A608';'BFDF6297CFF75CB0';'BFD1C73B39AE68C8'; ...
          '3FD1C73B39AE68C5';'3FDF6297CFF75CB2';'3FB8F8B83C69A5FE';'BFDA9B66290EA199'; ...
          '3FD6A09E667F3BCD';'BFD6A09E667F3BCC';'BFD6A09E667F3BCE';'3FD6A09E667F3BCB'; ...
          '3FD6A09E667F3BCE';'BFD6A09E667F3BC5';'BFD6A09E667F3BC9';'3FD6A09E667F3BC4'; ...
          '3FD1C73B39AE68C9';'BFDF6297CFF75CB0';'3FB8F8B83C69A60C';'3FDA9B66290EA1A6'; ...
          'BFDA9B66290EA1A2';'BFB8F8B83C69A641';'3FDF6297CFF75CAF';'BFD1C73B39AE68C2'; ...
          '3FC87DE2A6AEA964';'BFDD906BCF328D47';'3FDD906BCF328D44';'BFC87DE2A6AEA965'; ...
          'BFC87DE2A6AEA971';'3FDD906BCF328D4C';'BFDD906BCF328D49';'3FC87DE2A6AEA924'; ...
          '3FB8F8B83C69A60D';'BFD1C73B39AE68C8';'3FDA9B66290EA1A6';'BFDF6297CFF75CB2'; ...
          '3FDF6297CFF75CB0';'BFDA9B66290EA198';'3FD1C73B39AE68DC';'BFB8F8B83C69A598'];
  C = reshape(hex2num(bits), 8, 8).';   % C(k+1, n+1): row k = frequency
end

% The transform as defined: per output row u, each sum of eight products from
% its first product on, in increasing index order; elementwise over columns.
function Y = reference(X, inverse)
  C = dct_table();
  if (inverse)
    C = C.';
  end
  Y = zeros(8);
  for u = 1:8
    row = C(u,1) * X(1,:);
    for i = 2:8
      row = row + C(u,i) * X(i,:);
    end
    for v = 1:8
      s = C(v,1) * row(1);
      for j = 2:8
        s = s + C(v,j) * row(j);
      end
      Y(u,v) = s;
    end
  end
end

% The first block the deliverable reads from an argument's real data: its
% first 64 bytes, or its first 512 bytes as 64 doubles. Octave stores logical
% and char elements in one byte each.
function X = first_block(A, bytes)
  if (iscomplex(A))
    A = real(A);
  end
  A = full(A);
  if (islogical(A) || ischar(A))
    raw = uint8(A(:).');
  else
    raw = typecast(A(:).', 'uint8');
  end
  if (bytes)
    X = reshape(double(raw(1:64)), 8, 8);
  else
    X = reshape(typecast(raw(1:512), 'double'), 8, 8);
  end
end

% Equal bits, except that any NaN matches any NaN: payloads are not results.
function ok = same_bits(Y, expected)
  nans = isnan(expected);
  ok = isequal(isnan(Y), nans) && isequal(num2hex(Y(! nans)), num2hex(expected(! nans)));
end

global passed failed
passed = 0;
failed = 0;

function check(ok, what)
  global passed failed
  if (ok)
    passed++;
  else
    failed++;
    printf("FAILED: %s\n", what);
  end
end

names = argv();
ramp = reshape(0:63, 8, 8);
rand('seed', 42);
wide = (rand(8) - 0.5) .* 10 .^ round(40 * (rand(8) - 0.5));

for n = 1:numel(names)
  name = names{n};
  f = str2func(name);
  inverse = any(name(4:6) == 'i');
  bytes = strcmp(name(end-4:end), 'bytes');
  if (bytes)
    own = @uint8;
  else
    own = @double;
  end
  args = {'8x8 ramp', own(ramp); ...
          '64x1', own(ramp(:)); ...
          '1x64', own(ramp(:).'); ...
          '16x16', own(mod(reshape(0:255, 16, 16) * 7, 251)); ...
          '8x8x3', own(reshape(mod(0:191, 200), 8, 8, 3)); ...
          'sparse 8x8', sparse(double(ramp + 1)); ...
          'logical', true(1, 512)};
  if (bytes)
    args(end+1,:) = {'255s', uint8(255 * ones(8))};
    args(end+1,:) = {'int8 with negatives', int8(reshape(-32:31, 8, 8))};
    args(end+1,:) = {'double ones', ones(8)};
    args(end+1,:) = {'char 8x8', char(reshape(65:128, 8, 8))};
    args(end+1,:) = {'logical 8x8', logical(mod(ramp, 3))};
  else
    args(end+1,:) = {'wide range', wide};
    args(end+1,:) = {'with NaN and Inf', [ramp(:, 1:6), [NaN; zeros(7, 1)], [Inf; -Inf; zeros(6, 1)]]};
    args(end+1,:) = {'complex 8x8', ramp + 1e300i};
    args(end+1,:) = {'negative zeros', -zeros(8)};
    args(end+1,:) = {'uint8 1x512', uint8(mod(0:511, 256))};
  end
  for a = 1:rows(args)
    what = sprintf('%s on %s', name, args{a, 1});
    A = args{a, 2};
    before = A;
    expected = reference(first_block(A, bytes), inverse);
    Y = f(A);
    check(isa(Y, 'double') && isreal(Y) && ! issparse(Y) && isequal(size(Y), [8 8]), [what ': not an 8x8 real double']);
    check(same_bits(Y, expected), [what ': bits differ from the reference']);
    check(isequaln(A, before), [what ': argument changed']);
    Y2 = f(A, 'ignored', {});
    check(same_bits(Y2, expected), [what ': extra arguments changed the result']);
  end
  f(ramp);                       % no output asked for: the result still arrives in ans
  check(isequal(num2hex(ans), num2hex(f(ramp))), [name ': nargout 0']);

  % Bytes and doubles of the same values give the same bits.
  if (bytes)
    other = str2func(strrep(name, 'bytes', 'reals'));
    check(isequal(num2hex(f(uint8(ramp))), num2hex(other(ramp))), [name ': differs from the double deliverable']);
  end

  bad = {'noInput', {}; ...
         'noNumericData', {{1, 2}}; ...
         'noNumericData', {struct('a', 1)}; ...
         'noNumericData', {@sin}; ...
         'noNumericData', {containers.Map()}; ...
         'tooSmall', {[]}; ...
         'tooSmall', {zeros(0, 64)}; ...
         'tooSmall', {own(zeros(1, 63))}; ...
         'tooSmall', {sparse(8, 8)}};
  if (! bytes)
    bad(end+1,:) = {'tooSmall', {uint8(ones(8))}};
    bad(end+1,:) = {'tooSmall', {single(ones(8))}};
  end
  for b = 1:rows(bad)
    id = [name ':' bad{b, 1}];
    raised = '';
    try
      f(bad{b, 2}{:});
    catch err
      raised = err.identifier;
    end
    check(strcmp(raised, id), sprintf('%s, bad argument %d: expected %s, got "%s"', name, b, id, raised));
  end
end

printf("octave checks: %d passed, %d failed\n", passed, failed);
exit(failed != 0);
