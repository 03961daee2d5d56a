#!/usr/bin/env bash
# build_plugins at the Octave prompt, as a user runs it, in a copy of the
# files it needs in a folder whose path holds a space ("…/my project"), beside
# a file named like the path's first word ("…/my"), which must come through
# unchanged; then the whole-array checks (block_array_tests.m) on the MEX files
# it made, which must also unload at clear. A copy in a folder whose path
# holds a $ must be refused before anything is built. The help files it
# writes from the templates must be the CMake build's, byte for byte (HELP_DIR).
# usage: prompt_build.sh OCTAVE_CLI SOURCE_DIR WORK_DIR HELP_DIR
set -uo pipefail
octave=$1 source=$2 work=$3 help=$4
run() { (cd "$1" && "$octave" --no-gui --norc --quiet --no-history --eval "$2"); }
failed=0

# The files build_plugins reads, and no others.
copy_sources() {
  mkdir -p "$1/cmake" "$1/gateways"
  cp "$source/build_plugins.m" "$1/"
  cp -r "$source/core" "$source/tiling" "$1/"
  cp "$source"/gateways/*.cpp "$source"/gateways/*.hpp "$1/gateways/"
  cp -r "$source/gateways/help" "$1/gateways/"
  cp "$source/cmake/Plugins.cmake" "$source/cmake/no_contraction.h" "$1/cmake/"
}

rm -rf "$work"
mkdir -p "$work"
repo="$work/my project"
copy_sources "$repo"
echo "not to be touched" >"$work/my"

echo "=== build_plugins in '$repo'"
run "$repo" "build_plugins" || failed=1
if [ "$(cat "$work/my" 2>/dev/null)" != "not to be touched" ]; then
  echo "FAILED: build_plugins changed or removed $work/my"
  failed=1
fi
out="$repo/build/prompt/octave"
for name in $(sed -n 's/^set(BLOCKDCT_PLUGINS \(.*\))$/\1/p' "$source/cmake/Plugins.cmake"); do
  for file in "$out/$name.mex" "$out/$name.m"; do
    [ -f "$file" ] || { echo "FAILED: no $file"; failed=1; }
  done
  cmp "$out/$name.m" "$help/$name.m" || { echo "FAILED: $name.m is not the CMake build's"; failed=1; }
done

echo "=== the whole-array checks on the MEX files it made"
(cd "$work" && "$octave" --no-gui --norc --quiet --no-history --path "$out" "$source/tests/octave/block_array_tests.m") || failed=1

echo "=== build_plugins in a folder whose path holds a \$: refused up front"
refused="$work/cost \$5"
copy_sources "$refused"
run "$refused" "try
  build_plugins;
  exit(1);
catch err
  disp(err.message);
  exit(! strcmp(err.identifier, 'build_plugins:unpassablePath'));
end" || { echo "FAILED: not refused by build_plugins:unpassablePath"; failed=1; }
[ -e "$refused/build" ] && { echo "FAILED: the refused build made $refused/build"; failed=1; }

[ "$failed" = 0 ] && echo "prompt build checks passed"
[ "$failed" = 0 ]
