#!/bin/sh
# Makes the release files of this commit in dist/:
#   blockdct-<v>-matlab.zip      the MATLAB files of all three targets in one
#                                folder blockdct/ (each MATLAB loads its own
#                                kind), their help files, Contents.m, LICENSE
#                                and README.txt
#   blockdct-<v>-octave.tar.gz   the Octave package, for pkg install (named
#                                apart from the Python sdist, which PyPI names
#                                blockdct-<v>.tar.gz)
#   blockdct-<v>-src.tar.gz      the committed tree, as git archive gives it
#                                (with the commit's time in
#                                cmake/SourceDate.txt), modes 0644 and 0755
#   the Python sdist and wheels  from scripts/wheels.sh where it exists, else
#                                the wheel of Debian's /usr/bin/python3
#   SHA256SUMS
# Every file is the same byte for byte from any clone of the same commit, in
# any directory, at any time: the times in the archives are the commit's
# (SOURCE_DATE_EPOCH, when set, takes its place). The build is
# build/release, without tests; BLOCKDCT_JOBS caps its jobs.
# Then scripts/check_release.sh checks every file as a user gets it, with the
# test hosts of the main build build/ (scripts/build.sh makes them; a check
# without its host says it was skipped), and in Debian 11 and Debian
# unstable userlands (build/userlands, made on the first run); a failed
# check fails the release.
# With --check it then makes them again in a fresh clone of HEAD in another
# directory, with another HOME, time zone and umask, and compares the two
# SHA256SUMS. With --files-only it only makes the files (the second run of
# --check does so: its files are the same bytes as the checked ones, or the
# comparison fails).
# usage: scripts/release.sh [--check | --files-only]
set -eu
check=${1:-}
case $check in
  "" | --check | --files-only) ;;
  *) echo "usage: scripts/release.sh [--check | --files-only]" >&2; exit 2 ;;
esac
# Files made here, and so the modes an archive records of them, do not
# depend on the caller's umask.
umask 022
cd "$(dirname "$0")/.."
top=$PWD
version=$(sed -n 's/^project(blockdct VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release.sh: the tree has uncommitted changes; the source archive holds the commit without them" >&2
fi
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
build=$top/build/release
dist=$top/dist
jobs=${BLOCKDCT_JOBS:-$(nproc)}
mkdir -p "$build"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBLOCKDCT_TESTS=OFF -DBLOCKDCT_BENCHMARKS=OFF >"$build.log" 2>&1 &&
  cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 || { tail -n 30 "$build.log"; echo "release.sh: build failed ($build.log)" >&2; exit 1; }
rm -rf "$dist"
mkdir -p "$dist"

# The MATLAB archive: a release holds every target, so a missing one is an error.
stage=$build/matlab-zip/blockdct
rm -rf "$build/matlab-zip"
mkdir -p "$stage"
plugins=$(sed -n 's/^set(BLOCKDCT_PLUGINS \(.*\))$/\1/p' cmake/Plugins.cmake)
for name in $plugins; do
  for kind in mexw32 mexw64 mexa64; do
    cp "$build/$kind/$name.$kind" "$stage/" || { echo "release.sh: no $kind files were built" >&2; exit 1; }
  done
  cp "$build/mexa64/$name.m" "$stage/"
done
cp "$build/mexa64/Contents.m" LICENSE "$stage/"
cat >"$stage/README.txt" <<TEXT
blockdct $version for MATLAB

Put this folder on MATLAB's path (addpath, or Set Path); MATLAB loads the
file for its own platform and ignores the others:

  *.mexw64   MATLAB on 64-bit Windows
  *.mexa64   MATLAB on 64-bit Linux
  *.mexw32   MATLAB on 32-bit Windows (up to R2015b, its last release)

help blockdct lists the functions and the version; help cosfwd_reals (or
any other name) gives a function's own help. Licence: LICENSE (BSD 3-Clause).
TEXT
python3 - "$build/matlab-zip" "$dist/blockdct-$version-matlab.zip" "$SOURCE_DATE_EPOCH" <<'PY'
import os, sys, time, zipfile
root, out, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
# Zip holds local times from 1980 on, to two seconds: the commit's, in UTC.
stamp = time.gmtime(max(epoch, 315532800))[:6]
names = sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name in names:
        info = zipfile.ZipInfo(name, stamp)
        info.create_system = 3  # unix, so that the modes below are read
        info.external_attr = 0o100644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(root, name), "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)
PY

cp "$build/package/blockdct-$version.tar.gz" "$dist/blockdct-$version-octave.tar.gz"
git -c tar.umask=022 archive --format=tar --prefix="blockdct-$version/" HEAD | gzip -n -9 >"$dist/blockdct-$version-src.tar.gz"

# Python.
if [ -x scripts/wheels.sh ]; then
  scripts/wheels.sh "$build/wheels"
  cp "$build/wheels"/blockdct-*.tar.gz "$build/wheels"/blockdct-*.whl "$dist/"
else
  # From the source archive's tree, unpacked with this umask: the wheel
  # records its files' modes, which a checkout takes from its maker's umask.
  rm -rf "$build/wheel"
  mkdir -p "$build/wheel/home" "$build/wheel/src"
  git archive --format=tar HEAD | tar -x --no-same-permissions -C "$build/wheel/src"
  HOME=$build/wheel/home /usr/bin/python3 -m pip wheel --quiet --no-build-isolation --no-deps -w "$build/wheel" \
    "$build/wheel/src" >"$build/wheel.log" 2>&1 || { tail -n 30 "$build/wheel.log"; echo "release.sh: wheel failed" >&2; exit 1; }
  cp "$build/wheel"/blockdct-*.whl "$dist/"
fi

(cd "$dist" && sha256sum -- * >SHA256SUMS.tmp && mv SHA256SUMS.tmp SHA256SUMS)
cat "$dist/SHA256SUMS"
[ "$check" != --files-only ] || exit 0

scripts/check_release.sh "$dist" "$top/build" || { echo "release.sh: a release file failed its check" >&2; exit 1; }

if [ "$check" = --check ]; then
  again=$build/check
  rm -rf "$again"
  mkdir -p "$again/home"
  (umask 002 && git clone -q "$top" "$again/another clone" && cd "$again/another clone" &&
    HOME=$again/home TZ=Pacific/Kiritimati scripts/release.sh --files-only) >"$again.log" 2>&1 ||
    { tail -n 30 "$again.log"; echo "release.sh --check: the second run failed ($again.log)" >&2; exit 1; }
  if ! diff "$dist/SHA256SUMS" "$again/another clone/dist/SHA256SUMS"; then
    echo "release.sh --check: a fresh clone made other files (< here, > there)" >&2
    exit 1
  fi
  echo "release.sh --check: a fresh clone made the same $(wc -l <"$dist/SHA256SUMS") files"
fi
