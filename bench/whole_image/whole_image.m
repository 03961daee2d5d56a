% The forward transform of whole images in Octave, one run: the per-block
% loop over cosfwd_reals / cosfwd_bytes, the best vectorised Octave code
% found (block-diagonal sparse products; also the permute form), and
% cosfwd_blocks, at 512x512 and 2048x2048, double and uint8; beside them the
% host's own costs of a fresh array (zeros(n), -X) and of returning one from
% a MEX file and from an oct-file. Every figure is the median over rounds,
% the candidates of a size interleaved within each round.
% usage: octave-cli --path build/octave --path build/bench/octave whole_image.m [ROUNDS [SIZES [CSV]]]
% SIZES: the image sizes n (n-by-n), comma-separated (default 512,2048);
% CSV: a file that also gets every median as a line size,input,candidate,ms
% (for bench/plots.py).
args = argv();
rounds = 15;
if (numel(args) >= 1)
  rounds = str2double(args{1});
end
sizes = [512 2048];
if (numel(args) >= 2)
  sizes = str2double(strsplit(args{2}, ','));
end
csv = -1;
if (numel(args) >= 3)
  csv = fopen(args{3}, 'w');
  fprintf(csv, 'size,input,candidate,ms\n');
end

% The DCT matrix (its rounding does not matter for timing).
[n, k] = meshgrid(0:7, 0:7);
C = cos(pi * (2 * n + 1) .* k / 16) / 2;
C(1, :) = 1 / sqrt(8);

function Y = per_block(X, block)
  Y = zeros(size(X));
  for j = 1:8:columns(X)
    for i = 1:8:rows(X)
      Y(i:i+7, j:j+7) = block(X(i:i+7, j:j+7));
    end
  end
end

% Two matrix products with block-diagonal sparse factors: kron(I, C) * X * kron(I, C)'.
function Y = sparse_products(X, Kh, Kw)
  Y = Kh * double(X) * Kw;
end

% Two matrix products of C with the tiles, by reshapes and permutes.
function Y = permute_products(X, C)
  [h, w] = size(X);
  A = reshape(C * reshape(double(X), 8, []), 8, h / 8, 8, w / 8);
  B = C * reshape(permute(A, [3 1 2 4]), 8, []);
  Y = reshape(permute(reshape(B, 8, 8, h / 8, w / 8), [2 3 1 4]), h, w);
end

% Calls per timing: enough to rise well above the timer's resolution.
function reps = ifelse_reps(n, loop)
  if (loop)
    reps = 1;
  elseif (n <= 512)
    reps = 20;
  else
    reps = 3;
  end
end

function t = median_time(f, reps)
  tic;
  for r = 1:reps
    y = f();
  end
  t = toc / reps;
end

printf('| size | input | candidate | ms (median of %d rounds) | per-block loop ÷ this | this ÷ zeros(n) |\n', rounds);
printf('|---|---|---|---:|---:|---:|\n');
for n = sizes
  Kh = kron(speye(n / 8), sparse(C));
  Kw = Kh.';
  reals = rand(n) * 255;
  bytes = uint8(reals);
  cands = {'zeros(n) (host floor)', '', @() zeros(n); ...
           '-X (host arithmetic)', 'double', @() -reals; ...
           'MEX output, mxCreateUninitNumericArray', '', @() return_mex(reals); ...
           'MEX output, mxCreateNumericArray', '', @() return_mex(reals, 0); ...
           'oct-file output, NDArray', '', @() return_oct(reals); ...
           'per-block loop, cosfwd_reals', 'double', @() per_block(reals, @cosfwd_reals); ...
           'vectorised: sparse kron products', 'double', @() sparse_products(reals, Kh, Kw); ...
           'vectorised: permute products', 'double', @() permute_products(reals, C); ...
           'cosfwd_blocks', 'double', @() cosfwd_blocks(reals); ...
           'cosfwd_blocks, 1 thread', 'double', @() cosfwd_blocks(reals, 1); ...
           'per-block loop, cosfwd_bytes', 'uint8', @() per_block(bytes, @cosfwd_bytes); ...
           'vectorised: sparse kron products', 'uint8', @() sparse_products(bytes, Kh, Kw); ...
           'cosfwd_blocks', 'uint8', @() cosfwd_blocks(bytes)};
  loops = strncmp(cands(:, 1), 'per-block', 9);
  t = nan(rounds, rows(cands));
  for r = 1:rounds
    for c = 1:rows(cands)
      % The loops take long: a few rounds of them give a steady median.
      if (loops(c) && (r > 5 || n > 512 && r > 3))
        continue
      end
      t(r, c) = median_time(cands{c, 3}, ifelse_reps(n, loops(c)));
    end
  end
  med = zeros(1, rows(cands));
  for c = 1:rows(cands)
    med(c) = median(t(! isnan(t(:, c)), c));
  end
  floor_ms = med(1);
  for c = 1:rows(cands)
    loop = find(loops & strcmp(cands(:, 2), cands{c, 2}), 1);
    ratio = '';
    if (! isempty(loop) && ! isempty(cands{c, 2}))
      ratio = sprintf('%.1f', med(loop) / med(c));
    end
    printf('| %dx%d | %s | %s | %.3f | %s | %.2f |\n', n, n, cands{c, 2}, cands{c, 1}, 1e3 * med(c), ratio, med(c) / floor_ms);
    if (csv >= 0)
      fprintf(csv, '%d,%s,"%s",%.6f\n', n, cands{c, 2}, cands{c, 1}, 1e3 * med(c));
    end
  end
end
if (csv >= 0)
  fclose(csv);
end
