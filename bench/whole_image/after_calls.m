% cosfwd_blocks on a 512x512 double image against Octave's own -X on it, in
% the states a user's session leaves the machine in: after 10 ms idle (the
% kept workers asleep), back to back, and right after a loop of per-block
% cosfwd_reals calls. Each figure is the median of single timed calls; the
% ratio is cosfwd_blocks' time over -X's in the same state.
% usage: octave-cli --path build/octave bench/whole_image/after_calls.m [ROUNDS]
args = argv();
rounds = 41;
if (numel(args) >= 1)
  rounds = str2double(args{1});
end
X = rand(512) * 255;
tile = X(1:8, 1:8);

function t = timed(f)
  tic;
  y = f();
  t = toc;
end

function loop_of_blocks(tile)
  for k = 1:4096
    y = cosfwd_reals(tile);
  end
end

states = {'after 10 ms idle', @() pause(0.01); ...
          'back to back', @() []; ...
          'after 4,096 cosfwd_reals calls', @() loop_of_blocks(tile)};
cands = {'-X', @() -X; 'cosfwd_blocks(X)', @() cosfwd_blocks(X); 'cosfwd_blocks(X, 1)', @() cosfwd_blocks(X, 1)};
printf('| state | %s | %s | %s | ratio (threads 0) | ratio (1 thread) |\n', cands{:, 1});
printf('|---|---:|---:|---:|---:|---:|\n');
for s = 1:rows(states)
  t = zeros(rounds, rows(cands));
  for r = 1:rounds
    for c = 1:rows(cands)
      states{s, 2}();
      t(r, c) = timed(cands{c, 2});
    end
  end
  ms = 1e3 * median(t);
  printf('| %s | %.3f ms | %.3f ms | %.3f ms | %.2f | %.2f |\n', states{s, 1}, ms, ms(2) / ms(1), ms(3) / ms(1));
end
