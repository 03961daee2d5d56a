#!/usr/bin/env bash
# Checks the release files in DIST (default dist/) as a user gets them: each
# is copied out of DIST and unpacked into a fresh folder of its own, with an
# empty HOME, and checked there.
#   SHA256SUMS      sha256sum -c passes in DIST, and it lists every file there
#   matlab-mexa64   the zip's .mexa64 files, loaded by the Linux test host,
#   matlab-mexw32   .mexw32 and .mexw64 by the win32 and win64 test hosts
#   matlab-mexw64   under wine (each in a wine prefix made for it), give the
#                   identity table's recorded outputs, byte for byte
#   matlab-help     with the unpacked folder on Octave's path, help blockdct
#                   shows its Contents.m with the version and every function,
#                   and each function has its help text
#   octave-package  pkg install of the Octave tarball, then pkg load: the
#                   version pkg lists, and the recorded outputs
#   python-cp3X     each wheel, with the pinned numpy, in a fresh venv of its
#                   CPython (skipped where that CPython is not found): its
#                   __version__, and the recorded outputs
#   python-sdist    the sdist, built by pip under its default build isolation
#                   (the pins hold there too) in a fresh venv of the newest
#                   CPython found; the same checks
#   source          the source archive unpacked, then scripts/test.sh quick
#                   in it (configure, build, the quick tier)
# The test hosts and the identity table's inputs come from the main build
# BUILD (default build/, made by scripts/build.sh); a check whose host is not
# there is skipped, and says why. Each check prints one line PASS, FAIL or
# SKIPPED, and its log is kept when it fails; the script exits nonzero on any
# FAIL. BLOCKDCT_JOBS caps how many checks run at once and the source
# archive's build jobs (default: nproc).
# usage: scripts/check_release.sh [DIST [BUILD]]
set -uo pipefail
cd "$(dirname "$0")/.."
top=$PWD
dist=$(cd "${1:-dist}" && pwd) || { echo "check_release.sh: no folder ${1:-dist}" >&2; exit 2; }
build=${2:-build}
[[ $build == /* ]] || build=$top/$build
version=$(sed -n 's/^project(blockdct VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
plugins=$(sed -n 's/^set(BLOCKDCT_PLUGINS \(.*\))$/\1/p' cmake/Plugins.cmake)
jobs=${BLOCKDCT_JOBS:-$(nproc)}
expected=$top/tests/identity/expected_outputs.bin
table=$build/tests/identity_table
work=$(mktemp -d "${TMPDIR:-/tmp}/blockdct-release-check.XXXXXX")
inputs=$work/inputs.bin
# pip splits PIP_CONSTRAINT at white space, and this tree's path may hold
# some: the pins are read from a copy in the work folder.
constraints=$work/constraints.txt
cp python/constraints.txt "$constraints"
octave() { command octave-cli --no-gui --norc --quiet --no-history "$@"; }
export PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_INPUT=1
export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d

# Inside a check: its folder $here is the working directory and HOME is empty.
# A missing release file fails its check before a missing host can skip it.
skip() { echo "$*" >"$here/reason"; exit 77; }
fail() { echo "$*" | tee "$here/reason" >&2; exit 1; }
artifact() { # artifact FILE: a copy of DIST/FILE here, as a user downloads it
  [ -f "$dist/$1" ] || fail "no $1 in $dist"
  cp "$dist/$1" .
}
same_as_recorded() { # same_as_recorded OUTPUTS
  cmp "$1" "$expected" || fail "the outputs differ from tests/identity/expected_outputs.bin"
}
need_table() { [ -x "$table" ] || skip "no $table (scripts/build.sh makes the test hosts)"; }

check_sums() {
  cd "$dist" && sha256sum -c --strict SHA256SUMS || fail "sha256sum -c failed"
  # Nothing in dist/ that the sums leave out.
  unlisted=$(comm -23 <(ls | grep -vx SHA256SUMS | sort) <(sed 's/^[0-9a-f]*  //' SHA256SUMS | sort))
  [ -z "$unlisted" ] || fail "not in SHA256SUMS: $(echo $unlisted)"
}

unzip_matlab() {
  artifact "blockdct-$version-matlab.zip"
  unzip -q "blockdct-$version-matlab.zip" || fail "unzip failed"
}

check_mexa64() {
  unzip_matlab
  need_table
  "$table" plugins "$PWD/outputs.bin" "$PWD/blockdct" || fail "the Linux test host did not run the .mexa64 files"
  same_as_recorded outputs.bin
}

check_wine() { # check_wine win32|win64
  local arch=$1 host=$build/$1/host/identity_table.exe
  unzip_matlab
  command -v wine >/dev/null || skip "no wine"
  [ -f "$host" ] || skip "no $host (scripts/build.sh makes the test hosts)"
  export WINEARCH=$arch WINEPREFIX=$PWD/prefix
  # Wine processes that start while a prefix is being made fail at random;
  # the prefixes are made one at a time, each before its first program.
  flock "$work/wineboot.lock" wineboot --init || fail "wineboot --init failed"
  wine "$host" plugins "$PWD/outputs.bin" "$PWD/blockdct" || fail "the $arch test host did not run the plug-ins"
  same_as_recorded outputs.bin
}

check_help() {
  unzip_matlab
  command -v octave-cli >/dev/null || skip "no octave-cli"
  octave --path "$PWD/blockdct" --eval "
    text = evalc('help blockdct');
    ok = ! isempty(strfind(text, '$PWD/blockdct/Contents.m')) && ! isempty(strfind(text, 'Version $version'));
    if (! ok) printf('FAILED: help blockdct shows no Contents.m of version $version from the archive:\n%s', text); end
    for name = strsplit('$plugins')
      if (isempty(strfind(text, [name{1} ' '])))
        printf('FAILED: help blockdct does not list %s\n', name{1}); ok = false;
      end
      if (isempty(get_help_text(name{1})))
        printf('FAILED: help %s finds no help text\n', name{1}); ok = false;
      end
    end
    exit(! ok)" || fail "help blockdct or a function's help is wrong"
}

check_octave_package() {
  artifact "blockdct-$version-octave.tar.gz"
  command -v octave-cli >/dev/null || skip "no octave-cli"
  need_table
  octave --eval "pkg install -local 'blockdct-$version-octave.tar.gz'" || fail "pkg install failed"
  octave --eval "pkg load blockdct; info = pkg('list', 'blockdct');
    if (numel(info) != 1 || ! strcmp(info{1}.version, '$version')) printf('FAILED: pkg lists no blockdct %s\n', '$version'); exit(1); end" ||
    fail "pkg load failed, or the installed version is not $version"
  octave "$top/tests/identity/octave_outputs.m" "$inputs" outputs.bin blockdct || fail "the package's functions did not run"
  same_as_recorded outputs.bin
}

python_outputs() { # python_outputs VENV: the package in VENV states the version and gives the recorded bits
  "$1/bin/python" -c "import blockdct, numpy, sys; print('CPython', sys.version.split()[0], 'numpy', numpy.__version__)
assert blockdct.__version__ == '$version', blockdct.__version__" ||
    fail "import blockdct failed, or its __version__ is not $version"
  "$1/bin/python" "$top/tests/identity/python_outputs.py" "$inputs" outputs.bin || fail "python_outputs.py failed"
  same_as_recorded outputs.bin
}

check_wheel() { # check_wheel FILE
  local wheel=$1 minor python
  minor=$(echo "$wheel" | sed -n 's/^[^-]*-[^-]*-cp3\([0-9]*\)-.*/3.\1/p')
  [ -n "$minor" ] || fail "$wheel is not a CPython 3 wheel"
  artifact "$wheel"
  need_table
  python=$("$top/python/tests/venvs.sh" interpreter "$minor")
  [ -n "$python" ] || skip "no CPython $minor found"
  "$python" -m venv venv || fail "venv failed"
  PIP_CONSTRAINT=$constraints venv/bin/pip install --quiet "$wheel" || fail "pip install failed"
  python_outputs venv
}

check_sdist() {
  local python="" minor
  artifact "blockdct-$version.tar.gz"
  need_table
  for minor in 3.13 3.12 3.11 3.10 3.9; do
    python=$("$top/python/tests/venvs.sh" interpreter "$minor")
    [ -z "$python" ] || break
  done
  [ -n "$python" ] || skip "no CPython 3.9-3.13 found"
  "$python" -m venv venv || fail "venv failed"
  PIP_CONSTRAINT=$constraints BLOCKDCT_JOBS=$jobs venv/bin/pip install --quiet "blockdct-$version.tar.gz" ||
    fail "pip install of the sdist failed"
  python_outputs venv
}

check_source() {
  artifact "blockdct-$version-src.tar.gz"
  tar -xzf "blockdct-$version-src.tar.gz" || fail "tar -x failed"
  cd "blockdct-$version" && BLOCKDCT_JOBS=$jobs scripts/test.sh quick || fail "scripts/test.sh quick failed"
}

# One check in the background, in its own folder: its result is in
# NAME/result, 0 passed, 77 skipped, anything else failed.
names=()
start() { # start NAME FUNCTION ARGS...
  local name=$1
  shift
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  names+=("$name")
  mkdir -p "$work/$name/home"
  (here=$work/$name && cd "$here" && HOME=$here/home && export HOME && ("$@") >log 2>&1; echo $? >result) &
}

if [ -x "$table" ]; then "$table" inputs "$inputs" || { echo "check_release.sh: $table inputs failed" >&2; exit 1; }; fi
began=$SECONDS
# The longest first.
start source check_source
start octave-package check_octave_package
start python-sdist check_sdist
start SHA256SUMS check_sums
start matlab-mexa64 check_mexa64
start matlab-mexw32 check_wine win32
start matlab-mexw64 check_wine win64
start matlab-help check_help
wheels=$(cd "$dist" && ls blockdct-*.whl 2>/dev/null)
for wheel in $wheels; do
  start "python-$(echo "$wheel" | sed -n 's/^[^-]*-[^-]*-\(cp3[0-9]*\)-.*/\1/p')" check_wheel "$wheel"
done
[ -n "$wheels" ] || { names+=(python-wheels); mkdir -p "$work/python-wheels"; echo "no wheel in $dist" >"$work/python-wheels/reason"; echo 1 >"$work/python-wheels/result"; }
wait

passed=0 failed=0 skipped=0
for name in "${names[@]}"; do
  dir=$work/$name
  reason=$(cat "$dir/reason" 2>/dev/null)
  case $(cat "$dir/result") in
    0) echo "PASS: $name"; passed=$((passed + 1)) ;;
    77) echo "SKIPPED: $name: $reason"; skipped=$((skipped + 1)) ;;
    *) echo "FAIL: $name: ${reason:-see the log} ($dir/log)"; failed=$((failed + 1)) ;;
  esac
done
echo "release checks of $dist: $((SECONDS - began)) s"
echo "checks: $passed passed, $failed failed, $skipped skipped"
if [ "$failed" -eq 0 ]; then rm -rf "$work"; else echo "logs kept in $work"; fi
[ "$failed" -eq 0 ]
