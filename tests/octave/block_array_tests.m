% End-to-end checks of cosfwd_blocks and cosinv_blocks in octave-cli: for
% arrays of every accepted class and shape and thread counts 1, 2, 7 and the
% machine's, every tile equals what cosfwd_reals / cosfwd_bytes (cosinv_...)
% return for it, compared by num2hex; every bad argument raises the named
% error, assigns nothing, and Octave keeps running.
1;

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

% Random values of a class over its range; doubles and singles with NaN,
% infinities, subnormals and negative zeros among them.
function X = random_array(cls, sz)
  switch (cls)
    case {'double', 'single'}
      X = (rand(sz) - 0.5) .* 10 .^ round(60 * (rand(sz) - 0.5));
      if (strcmp(cls, 'single'))
        X = single(X);
      end
      special = cast([NaN, Inf, -Inf, realmin(cls) / 3, -realmin(cls) / 7, -0, realmax(cls)], cls);
      pick = rand(sz) < 0.1;
      X(pick) = special(randi(numel(special), nnz(pick), 1));
    case 'logical'
      X = rand(sz) < 0.5;
    otherwise
      X = cast(randi([double(intmin(cls)), double(intmax(cls))], sz), cls);
  end
end

% Tile by tile through the block plug-ins.
function Y = tile_by_tile(X, inverse)
  if (islogical(X) || isa(X, 'uint8'))
    block = ifelse_fn(inverse, @cosinv_bytes, @cosfwd_bytes);
    convert = @uint8;
  else
    block = ifelse_fn(inverse, @cosinv_reals, @cosfwd_reals);
    convert = @double;
  end
  sz = size(X);
  Y = zeros(sz);
  for p = 1:prod(sz(3:end))
    for j = 1:8:sz(2)
      for i = 1:8:sz(1)
        Y(i:i+7, j:j+7, p) = block(convert(X(i:i+7, j:j+7, p)));
      end
    end
  end
end

function f = ifelse_fn(c, a, b)
  if (c)
    f = a;
  else
    f = b;
  end
end

classes = {'double', 'single', 'uint8', 'logical', 'int8', 'uint16', 'int16', 'uint32', 'int32'};
shapes = {[8 8], [24 8], [8 32], [16 24 3], [8 16 2 2], [512 264]};
names = {'cosfwd_blocks', 'cosinv_blocks'};
rand('seed', 10);
randn('seed', 10);

for n = 1:numel(names)
  f = str2func(names{n});
  inverse = n == 2;
  for c = 1:numel(classes)
    for s = 1:numel(shapes)
      X = random_array(classes{c}, shapes{s});
      before = X;
      expected = num2hex(tile_by_tile(X, inverse));
      what = sprintf('%s on %s %s', names{n}, classes{c}, mat2str(shapes{s}));
      for threads = {{}, {1}, {2}, {7}, {0}}
        Y = f(X, threads{1}{:});
        check(isa(Y, 'double') && isreal(Y) && ! issparse(Y) && isequal(size(Y), size(X)), [what ': not a real double array of its size']);
        check(isequal(num2hex(Y), expected), sprintf('%s, threads [%s]: a tile differs from the block plug-ins', what, num2str([threads{1}{:}])));
      end
      check(isequal(num2hex(double(X(:))), num2hex(double(before(:)))) && strcmp(class(X), class(before)), [what ': argument changed']);
    end
  end

  % No elements: an empty double array of the same size, whatever the size.
  for e = {zeros(0, 0), zeros(0, 16), zeros(3, 0), uint8(zeros(8, 0, 2)), single(zeros(0, 5, 7))}
    Y = f(e{1});
    check(isa(Y, 'double') && isequal(size(Y), size(e{1})), sprintf('%s on an empty %s', names{n}, mat2str(size(e{1}))));
  end
  f(ones(8));                    % no output asked for: the result still arrives in ans
  check(isequal(num2hex(ans), num2hex(f(ones(8)))), [names{n} ': nargout 0']);

  bad = {'noInput', {}; ...
         'noNumericData', {{1, 2}}; ...
         'noNumericData', {struct('a', 1)}; ...
         'noNumericData', {@sin}; ...
         'noNumericData', {containers.Map()}; ...
         'noNumericData', {char(65 * ones(8))}; ...
         'wideIntegers', {int64(ones(8))}; ...
         'wideIntegers', {uint64(ones(8))}; ...
         'complexData', {complex(ones(8), 0)}; ...
         'complexData', {complex(single(ones(8)), 0)}; ...
         'sparseData', {sparse(ones(8))}; ...
         'sparseData', {sparse(true(8))}; ...
         'notTiled', {ones(12, 8)}; ...
         'notTiled', {uint8(ones(8, 12))}; ...
         'notTiled', {single(ones(9, 9, 2))}; ...
         'badThreadCount', {ones(8), -1}; ...
         'badThreadCount', {ones(8), 2.5}; ...
         'badThreadCount', {ones(8), NaN}; ...
         'badThreadCount', {ones(8), 1025}; ...
         'badThreadCount', {ones(8), [1 2]}; ...
         'badThreadCount', {ones(8), []}; ...
         'badThreadCount', {ones(8), '4'}; ...
         'badThreadCount', {ones(8), true}; ...
         'badThreadCount', {ones(8), {4}}; ...
         'badThreadCount', {ones(8), 4i}; ...
         'badThreadCount', {ones(8), sparse(4)}; ...
         'badThreadCount', {ones(8), int64(4)}};
  for b = 1:rows(bad)
    id = [names{n} ':' bad{b, 1}];
    raised = '';
    message = '';
    clear Y
    try
      Y = f(bad{b, 2}{:});
    catch err
      raised = err.identifier;
      message = err.message;
    end
    check(strcmp(raised, id), sprintf('%s, bad argument %d: expected %s, got "%s"', names{n}, b, id, raised));
    check(! exist('Y', 'var'), sprintf('%s, bad argument %d: assigned a result', names{n}, b));
    check(isempty(strfind(message, [names{n} ': ' names{n}])), sprintf('%s, bad argument %d: name twice in "%s"', names{n}, b, message));
  end
  try
    f(ones(12, 20));
  catch err
    check(! isempty(strfind(err.message, 'pad it to 16-by-24')), ['notTiled message: ' err.message]);
  end
end

% The workers kept between calls: started by a large call, stopped and joined
% when the plug-ins are cleared (their oct-files unloaded).
if (exist('/proc/self/task', 'dir'))
  tasks = @() numel(dir('/proc/self/task')) - 2;
  clear f cosfwd_blocks cosinv_blocks
  before = tasks();
  Y = cosfwd_blocks(rand(512), 4) + cosinv_blocks(rand(512), 4);
  check(tasks() > before, 'no workers kept after a large call');
  clear cosfwd_blocks cosinv_blocks
  check(tasks() == before, sprintf('%d threads after clear, %d before the calls', tasks(), before));
  Y = cosfwd_blocks(rand(512), 4);
  check(tasks() > before, 'no workers after loading again');
end

printf("octave checks: %d passed, %d failed\n", passed, failed);
exit(failed != 0);
