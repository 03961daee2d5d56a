#!/usr/bin/env bash
# An allocation that fails inside cosfwd_blocks / cosinv_blocks becomes the
# plug-in's own error, <name>:outOfMemory, and Octave runs on: octave-cli
# with its address space limited so that the 512 MB result of a 64 MB uint8
# array cannot be had.
# usage: out_of_memory.sh OCTAVE_CLI PLUGIN_DIR
set -uo pipefail
octave=$1 plugins=$2
ulimit -v 700000 || { echo "cannot limit the address space here"; exit 77; }
"$octave" --no-gui --norc --quiet --no-history --path "$plugins" --eval "
X = zeros(8192, 8192, 'uint8');
ok = true;
for name = {'cosfwd_blocks', 'cosinv_blocks'}
  raised = '';
  try
    Y = feval(name{1}, X, 2);
  catch err
    raised = err.identifier;
  end
  if (! strcmp(raised, [name{1} ':outOfMemory']))
    printf('FAILED: %s on a result too large for memory raised \"%s\"\n', name{1}, raised);
    ok = false;
  end
end
Y = cosfwd_blocks(ones(512), 2);
ok = ok && isequal(size(Y), [512 512]);
exit(! ok)"
