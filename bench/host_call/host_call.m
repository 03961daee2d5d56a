% Per-call time of each plug-in against empty_mex, which makes only the same
% three host calls: interleaved rounds in one run, medians over the rounds.
% usage: octave-cli --path <plug-ins> --path <empty_mex> host_call.m [ROUNDS CALLS]
args = argv();
rounds = 31;
calls = 20000;
if (numel(args) >= 2)
  rounds = str2double(args{1});
  calls = str2double(args{2});
end
% Each plug-in is compared with empty_mex on an argument of its own kind.
names = {'empty_mex', 'cosfwd_reals', 'cosinv_reals', 'empty_mex', 'cosfwd_bytes', 'cosinv_bytes'};
baseline = [1 1 1 4 4 4];
reals = reshape(0:63, 8, 8);
bytes = uint8(reals);
inputs = {reals, reals, reals, bytes, bytes, bytes};
f = cellfun(@str2func, names, 'UniformOutput', false);
t = zeros(rounds, numel(names));
for r = 1:rounds
  for n = [1:numel(names), numel(names):-1:1]   % both orders, so neither side goes first
    g = f{n};
    x = inputs{n};
    tic;
    for k = 1:calls
      y = g(x);
    end
    t(r, n) += toc / (2 * calls);
  end
end
med = median(t);
printf('| plug-in | argument | ns per call (median of %d rounds x %d calls) | ratio to empty_mex |\n', rounds, calls);
printf('|---|---|---:|---:|\n');
for n = 1:numel(names)
  printf('| %s | %s 8x8 | %.0f | %.3f |\n', names{n}, class(inputs{n}), 1e9 * med(n), med(n) / med(baseline(n)));
end
