#!/bin/sh
# Builds the plug-ins of every target and the Octave package twice, from two
# copies of the source tree in different directories, into different build
# directories, with different homes, time zones and umasks, one after the
# other (so at different times), and compares the sha256 of every MEX file,
# oct-file, help file and the package. Both builds take the same source date,
# as two clones of one commit do: SOURCE_DATE_EPOCH, else the commit's time.
#   build_twice.sh SOURCE WORK CMAKE
# BLOCKDCT_JOBS: how many jobs each build runs (default: all cores).
set -eu
source=$1 work=$2 cmake=$3
jobs=${BLOCKDCT_JOBS:-$(nproc)}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null || stat -c %Y "$source/CMakeLists.txt")
fi
export SOURCE_DATE_EPOCH
rm -rf "$work"

# copy_tree DEST: the source as a checkout holds it (tracked and untracked,
# not ignored, files), without its builds.
copy_tree() {
  mkdir -p "$1"
  if git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z -co --exclude-standard | xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
      tar --null -T - -cf -) | tar -xf - -C "$1"
  else
    (cd "$source" && tar --exclude=./build -cf - .) | tar -xf - -C "$1"
  fi
}

# build N DIR ZONE UMASK
build() {
  dir=$work/$2
  copy_tree "$dir/src"
  mkdir -p "$dir/home"
  (
    umask "$4"
    export HOME="$dir/home" TZ="$3"
    "$cmake" -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DBLOCKDCT_TESTS=OFF \
      -DBLOCKDCT_BENCHMARKS=OFF >"$work/configure-$1.log" 2>&1 &&
      "$cmake" --build "$dir/build" -j "$jobs" >"$work/build-$1.log" 2>&1
  ) || { echo "build $1 failed: $work/build-$1.log"; tail -n 30 "$work/configure-$1.log" "$work/build-$1.log"; exit 1; }
  (cd "$dir/build" && ls mexa64/* mexw32/* mexw64/* octave/* package/*.tar.gz 2>/dev/null |
    grep -E '\.(mexa64|mexw32|mexw64|mex|oct|m|tar\.gz)$' | sort | xargs -r sha256sum) >"$work/sha256-$1"
}

build 1 one UTC 022
build 2 "the second/build of blockdct" Pacific/Kiritimati 002

if [ ! -s "$work/sha256-1" ]; then
  echo "no plug-in was built here: nothing to compare"
  exit 77
fi
for kind in mexa64 mexw32 mexw64 mex oct tar.gz; do
  n=$(grep -c "\.$kind\$" "$work/sha256-1" || true)
  [ "$n" -gt 0 ] && echo "$kind: $n files" || echo "$kind: none built here"
done
if ! diff "$work/sha256-1" "$work/sha256-2"; then
  echo "the two builds differ in the files above (< first, > second)"
  exit 1
fi
echo "the two builds are identical, $(wc -l <"$work/sha256-1") files"
