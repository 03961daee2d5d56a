% A short run over all the plug-ins, good and bad arguments alike, for
% valgrind memcheck to watch. The plug-ins' names are the script's arguments;
% the whole-array ones (*_blocks) get arguments of their own.
names = argv();
whole = ! cellfun(@isempty, regexp(names, '_blocks$'));
array_names = names(whole);
names = names(! whole);
good = {reshape(0:63, 8, 8), uint8(reshape(0:63, 8, 8)), (1:64)', rand(16, 16), ...
        rand(8, 8, 3), complex(rand(8), rand(8)), sparse(ones(8)), int8(-ones(8)), ...
        true(1, 512), char(zeros(1, 512) + 65)};
bad = {{}, {{1}}, {struct('a', 1)}, {@sin}, {[]}, {zeros(1, 63)}, {uint8(zeros(7, 9))}, ...
       {sparse(8, 8)}, {uint8(ones(8))}};
refused = 0;
for n = 1:numel(names)
  f = str2func(names{n});
  for g = 1:numel(good)
    try
      Y = f(good{g});
    catch
    end
  end
  for b = 1:numel(bad)
    try
      f(bad{b}{:});
    catch
      refused++;
    end
  end
end
% The whole-array plug-ins, on arrays large enough for threads too.
good = {{rand(16, 24)}, {rand(512, 512)}, {uint8(magic(16))}, {single(rand(8, 8, 3))}, {true(16)}, ...
        {int32(magic(8)), 1}, {rand(256, 264), 7}, {zeros(0, 3)}};
bad = {{}, {{1}}, {@sin}, {'a'}, {int64(ones(8))}, {complex(ones(8), 1)}, {sparse(ones(8))}, ...
       {ones(12, 8)}, {ones(8), -1}, {ones(8), {2}}};
for n = 1:numel(array_names)
  f = str2func(array_names{n});
  for g = 1:numel(good)
    Y = f(good{g}{:});
  end
  for b = 1:numel(bad)
    try
      f(bad{b}{:});
    catch
      refused++;
    end
  end
end
printf('%d bad calls refused\n', refused);
