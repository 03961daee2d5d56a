% A short run over all the plug-ins, good and bad arguments alike, for
% valgrind memcheck to watch. The plug-ins' names are the script's arguments;
% the whole-array ones (*_blocks) get arguments of their own.
1;

% Calls each plug-in on every argument list of good and bad; returns how
% many bad calls were refused. A good call may fail only if good_may_fail.
function refused = call_all(names, good, bad, good_may_fail)
  refused = 0;
  for n = 1:numel(names)
    f = str2func(names{n});
    for g = 1:numel(good)
      try
        Y = f(good{g}{:});
      catch err
        if (! good_may_fail)
          rethrow(err);
        end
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
end

names = argv();
whole = ! cellfun(@isempty, regexp(names, '_blocks$'));
% The block plug-ins: a good argument for one may be too small for another.
good = num2cell({reshape(0:63, 8, 8), uint8(reshape(0:63, 8, 8)), (1:64)', rand(16, 16), ...
                 rand(8, 8, 3), complex(rand(8), rand(8)), sparse(ones(8)), int8(-ones(8)), ...
                 true(1, 512), char(zeros(1, 512) + 65)});
bad = {{}, {{1}}, {struct('a', 1)}, {@sin}, {[]}, {zeros(1, 63)}, {uint8(zeros(7, 9))}, ...
       {sparse(8, 8)}, {uint8(ones(8))}};
refused = call_all(names(! whole), good, bad, true);
% The whole-array plug-ins, on arrays large enough for threads too.
good = {{rand(16, 24)}, {rand(512, 512)}, {uint8(magic(16))}, {single(rand(8, 8, 3))}, {true(16)}, ...
        {int32(magic(8)), 1}, {rand(256, 264), 7}, {zeros(0, 3)}};
bad = {{}, {{1}}, {@sin}, {'a'}, {int64(ones(8))}, {complex(ones(8), 1)}, {sparse(ones(8))}, ...
       {ones(12, 8)}, {ones(8), -1}, {ones(8), {2}}};
refused += call_all(names(whole), good, bad, false);
printf('%d bad calls refused\n', refused);
