% End-to-end checks of cosfwd_blocks and cosinv_blocks in octave-cli: for
% arrays of every accepted class and shape and thread counts 1, 2, 7 and the
% machine's, every tile equals what cosfwd_reals / cosfwd_bytes (cosinv_...)
% return for it, compared by num2hex; every bad argument raises the named
% error, assigns nothing, and Octave keeps running; the plug-ins unload at
% clear. Runs on whichever build is on the path (the CMake oct-files, or the
% MEX files of the package or of build_plugins).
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

function m = intmax_of(cls)
  if (any(strcmp(cls, {'double', 'single'})))
    m = Inf;
  else
    m = double(intmax(cls));
  end
end

function f = ifelse_fn(c, a, b)
  if (c)
    f = a;
  else
    f = b;
  end
end

% The workers kept between calls: started by a large call, stopped and joined
% when the plug-ins are cleared (their files unloaded: gone from the process's
% map); a file changed after clear is the one that runs next. On copies in a
% folder of its own, loaded before anything else loads a plug-in: a library
% that pins itself (a GNU-unique symbol) pins only the first file loaded.
function ok = mapped(folder)
  ok = ! isempty(strfind(fileread('/proc/self/maps'), folder));
end

if (exist('/proc/self/task', 'dir'))
  tasks = @() numel(dir('/proc/self/task')) - 2;
  % (which() would load the file it names.)
  ext = '.mex';
  if (! isempty(file_in_loadpath('cosfwd_blocks.oct')))
    ext = '.oct';
  end
  copies = tempname();
  mkdir(copies);
  for name = {'cosfwd_blocks', 'cosinv_blocks'}
    copyfile(file_in_loadpath([name{1} ext]), fullfile(copies, [name{1} ext]));
  end
  addpath(copies);
  before = tasks();
  X = rand(512);
  forward = num2hex(cosfwd_blocks(X, 4));
  inverse = num2hex(cosinv_blocks(X, 4));
  check(tasks() > before, 'no workers kept after a large call');
  check(mapped(copies), ['the plug-ins are not mapped from ' copies]);
  clear cosfwd_blocks cosinv_blocks
  check(tasks() == before, sprintf('%d threads after clear, %d before the calls', tasks(), before));
  check(! mapped(copies), 'a plug-in is still mapped after clear');
  Y = cosfwd_blocks(rand(512), 4);
  check(tasks() > before, 'no workers after loading again');
  clear cosfwd_blocks
  % A MEX file is found by its file name alone: cosinv_blocks' file under
  % cosfwd_blocks' name stands for a rebuilt cosfwd_blocks that changed.
  if (strcmp(ext, '.mex'))
    delete(fullfile(copies, ['cosfwd_blocks' ext]));
    copyfile(fullfile(copies, ['cosinv_blocks' ext]), fullfile(copies, ['cosfwd_blocks' ext]));
    check(isequal(num2hex(cosfwd_blocks(X, 4)), inverse), 'the file changed after clear is not the one that runs');
    clear cosfwd_blocks
  end
  rmpath(copies);
  confirm_recursive_rmdir(false);
  rmdir(copies, 's');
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
         'badThreadCount', {ones(8), 1024.5}; ...
         'badThreadCount', {ones(8), int64(1025)}};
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
    % Every build reads the same in Octave: the plug-in's name once, in front.
    check(strncmp(message, [names{n} ': '], numel(names{n}) + 2) && numel(strfind(message, names{n})) == 1, ...
          sprintf('%s, bad argument %d: not named once in front in "%s"', names{n}, b, message));
  end
  for s = {{ones(12, 20), 'X is 12-by-20; pad it to 16-by-24.'}, {ones(12, 20, 3), 'X is 12-by-20-by-3; pad it to 16-by-24-by-3.'}}
    message = '';
    try
      f(s{1}{1});
    catch err
      message = err.message;
    end
    check(! isempty(strfind(message, s{1}{2})), ['notTiled message: ' message]);
  end

  % A thread count of every numeric class, up to the documented 1024.
  X = random_array('double', [64 64]);
  expected = num2hex(f(X, 1));
  for c = {'double', 'single', 'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', 'int64', 'uint64'}
    for t = [0 4 1024]
      if (t > intmax_of(c{1}))
        continue;
      end
      Y = [];
      try
        Y = f(X, cast(t, c{1}));
      catch err
        printf('  %s\n', err.message);
      end
      check(isequal(num2hex(Y), expected), sprintf('%s with threads %s(%d)', names{n}, c{1}, t));
    end
  end
end

printf("octave checks: %d passed, %d failed\n", passed, failed);
exit(failed != 0);
