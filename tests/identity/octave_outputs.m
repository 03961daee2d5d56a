% The identity table through the Octave plug-ins: reads the input blocks that
% identity_table wrote, writes the outputs in the same layout.
% usage: octave-cli --path <plug-ins> octave_outputs.m INPUTS OUTPUTS
%        octave-cli octave_outputs.m INPUTS OUTPUTS PACKAGE   (plug-ins of an installed package)
args = argv();
if (numel(args) > 2)
  pkg('load', args{3});
end
fid = fopen(args{1}, 'r');
in = fread(fid, Inf, 'double', 0, 'ieee-le');
fclose(fid);
blocks = numel(in) / 64;
out = zeros(128, blocks);
for b = 1:blocks
  X = reshape(in((b - 1) * 64 + (1:64)), 8, 8);
  if (b <= 256)
    out(1:64, b) = cosfwd_reals(X)(:);
    out(65:128, b) = cosinv_reals(X)(:);
  else
    out(1:64, b) = cosfwd_bytes(uint8(X))(:);
    out(65:128, b) = cosinv_bytes(uint8(X))(:);
  end
end
fid = fopen(args{2}, 'w');
fwrite(fid, out(:), 'double', 0, 'ieee-le');
fclose(fid);
