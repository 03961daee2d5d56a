#!/usr/bin/env bash
# Checks the release files in DIST (default dist/) as a user gets them: each
# is copied out of DIST and unpacked into a fresh folder of its own, with an
# empty HOME, and checked there.
#   SHA256SUMS      sha256sum -c passes in DIST, and it lists every file there
#   matlab-mexa64   the zip's .mexa64 files, loaded by the Linux test host,
#   matlab-mexw32   .mexw32 and .mexw64 by the win32 and win64 test hosts
#   matlab-mexw64   under wine (each in a wine prefix made for it), give the
#                   identity table's recorded outputs, byte for byte; the
#                   .mexa64 files, every one of them, also pass the gateway
#                   tests' cases
#   matlab-help     with the unpacked folder on Octave's path, help blockdct
#                   shows its Contents.m with the version and every function,
#                   and each function has its help text
#   octave-package  pkg install of the Octave tarball, with no warning from
#                   make, then pkg load: the version pkg lists, each
#                   function's %!test blocks, the recorded outputs and the
#                   whole-array checks (tests/octave/block_array_tests.m)
#   python-cp3X     each wheel, with the pinned numpy, in a fresh venv of its
#                   CPython (skipped where that CPython is not found): its
#                   __version__, and the recorded outputs
#   python-sdist    the sdist, built by pip under its default build isolation
#                   (the pins hold there too) in a fresh venv of the newest
#                   CPython found; the same checks
#   source          the source archive unpacked (its members 0644 or 0755),
#                   then scripts/test.sh quick in it (configure, build, the
#                   quick tier) with no SOURCE_DATE_EPOCH, as a user builds
#                   it: the Octave package it makes is DIST's, byte for byte
# In two Debian userlands (scripts/userland.sh: made with debootstrap under
# BUILD/userlands on the first run, kept for later ones; BLOCKDCT_USERLANDS
# names those to check, default "bullseye sid"), as users of an older and a
# newer system get the files:
#   debian11-mexa64           Debian 11 (glibc 2.31): the test hosts, built
#                             there by GCC 10 from the source archive, load
#                             every .mexa64 file of the zip: the identity
#                             table's outputs, and the gateway tests' cases
#   debian11-octave-package   Debian 11's Octave 6.2 with its GCC 10: the
#                             octave-package checks
#   debian11-build_plugins    there, build_plugins from the source archive,
#                             then the recorded outputs and the whole-array
#                             checks (tests/octave/block_array_tests.m)
#   debian11-python3.9        the wheel that pip there takes for Debian's
#   sid-python3.14            CPython (of all of DIST's), with the pinned
#   sid-python3.15            numpy from PyPI: the recorded outputs and the
#                             Python suite (python/tests)
#   sid-python3.1X-debian-numpy  the same over Debian's own python3-numpy,
#                             where it serves that CPython
# The test hosts and the identity table's inputs come from the main build
# BUILD (default build/, made by scripts/build.sh); a check whose host is not
# there is skipped, and says why. Each check prints one line PASS, FAIL or
# SKIPPED, and its log is kept when it fails; the script exits nonzero on any
# FAIL. BLOCKDCT_JOBS caps how many checks run at once and the source
# archive's build jobs (default: nproc).
# The userlands' first making takes minutes; later runs only check them.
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
suites=${BLOCKDCT_USERLANDS-bullseye sid}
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

# The gateway tests' cases on the plug-ins in DIR (the whole-array ones too,
# which the identity table does not call), with the test programs in TESTS.
gateway_cases() { # gateway_cases TESTS DIR [RUN...]
  local tests=$1 dir=$2 program
  shift 2
  for program in gateway_tests block_array_gateway_tests; do
    "$@" env BLOCKDCT_PLUGIN_DIR="$dir" "$tests/$program" || return 1
  done
}

check_mexa64() {
  unzip_matlab
  need_table
  "$table" plugins "$PWD/outputs.bin" "$PWD/blockdct" || fail "the Linux test host did not run the .mexa64 files"
  same_as_recorded outputs.bin
  gateway_cases "$build/tests" "$PWD/blockdct" || fail "the gateway tests failed on the .mexa64 files"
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

# The Octave package installed, through the octave-cli that RUN... starts
# (here, or in a userland), in the check's folder: pkg install with no
# warning from make (a member dated in the future or out of range makes
# some), the version pkg lists, each function's %!test blocks, the recorded
# outputs, the whole-array checks (tests/octave/block_array_tests.m).
octave_package_checks() { # octave_package_checks RUN...
  local run=("$@" octave-cli --no-gui --norc --quiet --no-history)
  artifact "blockdct-$version-octave.tar.gz"
  need_table
  cp "$inputs" inputs.bin
  cp "$top/tests/identity/octave_outputs.m" "$top/tests/octave/block_array_tests.m" .
  "${run[@]}" --eval "pkg install -local 'blockdct-$version-octave.tar.gz'" >install.log 2>&1 ||
    { cat install.log; fail "pkg install failed"; }
  cat install.log
  ! grep -E "^make(\[[0-9]+\])?: (warning|\*\*\*)|[Cc]lock skew|out of range" install.log ||
    fail "make warned while pkg install built the package"
  "${run[@]}" --eval "pkg load blockdct; info = pkg('list', 'blockdct');
    if (numel(info) != 1 || ! strcmp(info{1}.version, '$version')) printf('FAILED: pkg lists no blockdct %s\n', '$version'); exit(1); end
    ok = true;
    for name = strsplit('$plugins')
      [passes, tests] = test(name{1});
      printf('%s: %d of %d tests passed\n', name{1}, passes, tests);
      ok = ok && tests > 0 && passes == tests;
    end
    exit(! ok)" || fail "pkg load failed, the installed version is not $version, or a function's tests failed"
  "${run[@]}" octave_outputs.m inputs.bin outputs.bin blockdct || fail "the package's functions did not run"
  same_as_recorded outputs.bin
  "${run[@]}" --eval "pkg load blockdct; source('block_array_tests.m')" || fail "the whole-array checks failed"
}

check_octave_package() {
  command -v octave-cli >/dev/null || { artifact "blockdct-$version-octave.tar.gz"; skip "no octave-cli"; }
  octave_package_checks
}

python_outputs() { # python_outputs VENV: the package in VENV states the version and gives the recorded bits
  "$1/bin/python" -c "import blockdct, numpy, sys; print('CPython', sys.version.split()[0], 'numpy', numpy.__version__)
assert blockdct.__version__ == '$version', blockdct.__version__" ||
    fail "import blockdct failed, or its __version__ is not $version"
  "$1/bin/python" "$top/tests/identity/python_outputs.py" "$inputs" outputs.bin || fail "python_outputs.py failed"
  same_as_recorded outputs.bin
}

check_wheel() { # check_wheel FILE [3.X]: in a venv of CPython 3.X (default: the wheel's own)
  local wheel=$1 minor=${2:-} python
  [ -n "$minor" ] || minor=$(echo "$wheel" | sed -n 's/^[^-]*-[^-]*-cp3\([0-9]*\)-.*/3.\1/p')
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
  local modes
  artifact "blockdct-$version-src.tar.gz"
  modes=$(tar -tvzf "blockdct-$version-src.tar.gz" | awk '{print $1}' | sort -u | grep -vxE -- '-rw-r--r--|-rwxr-xr-x|drwxr-xr-x')
  [ -z "$modes" ] || fail "the source archive has members of modes $(echo $modes) (the other archives: 0644 and 0755)"
  tar -xzf "blockdct-$version-src.tar.gz" || fail "tar -x failed"
  # A user's build knows no SOURCE_DATE_EPOCH (release.sh sets one).
  (cd "blockdct-$version" && env -u SOURCE_DATE_EPOCH BLOCKDCT_JOBS=$jobs scripts/test.sh quick) ||
    fail "scripts/test.sh quick failed"
  local made=blockdct-$version/build/package/blockdct-$version.tar.gz
  if ! cmp "$made" "$dist/blockdct-$version-octave.tar.gz"; then
    diff <(tar -tvzf "$dist/blockdct-$version-octave.tar.gz"; tar -xzOf "$dist/blockdct-$version-octave.tar.gz" blockdct/DESCRIPTION) \
      <(tar -tvzf "$made"; tar -xzOf "$made" blockdct/DESCRIPTION)
    fail "the source archive's build makes another Octave package than dist's (< dist's, > the source archive's)"
  fi
}

# --- In the Debian userlands (scripts/userland.sh).
userlands=$build/userlands
in_userland() { # in_userland SUITE COMMAND...: COMMAND there, in this check's folder (/check)
  "$top/scripts/userland.sh" run "$userlands/$1" "$here" "${@:2}"
}
need_userland() { # need_userland SUITE: skipped or failed as the making of that userland was
  [[ " $suites " == *" $1 "* ]] || skip "BLOCKDCT_USERLANDS leaves out $1"
  while [ ! -f "$work/userland-$1.result" ]; do sleep 1; done
  case $(cat "$work/userland-$1.result") in
    0) ;;
    77) skip "$(tail -n 1 "$work/userland-$1.log")" ;;
    *) fail "making the $1 userland failed: $(tail -n 1 "$work/userland-$1.log") ($work/userland-$1.log)" ;;
  esac
}

# What the loader of a userland refuses of the plug-ins in DIR: a line
# "<file>: <what it lacks>..." for each file that asks for a library or a
# symbol version the userland does not have (libmx and libmex are the test
# host's, in HOST).
refused_by_loader() { # refused_by_loader SUITE DIR HOST
  in_userland "$1" /bin/sh -c 'for f in "$1"/*.mexa64; do
      lacks=$(LD_LIBRARY_PATH=$2 ldd "$f" 2>&1 | sed -n -e "s/.*version .\([^ ]*\). not found.*/\1/p" \
        -e "s/^[[:space:]]*\([^ ]*\) => not found.*/\1/p" | sort -u -V | tr "\n" " ")
      [ -z "$lacks" ] || echo "${f##*/}: $lacks"
    done' sh "$2" "$3"
}

check_userland_mexa64() {
  unzip_matlab
  artifact "blockdct-$version-src.tar.gz"
  need_userland bullseye
  tar -xzf "blockdct-$version-src.tar.gz" || fail "tar -x failed"
  cp "$expected" expected.bin
  in_userland bullseye /bin/sh -c "/opt/cmake/bin/cmake -S blockdct-$version -B host -DBLOCKDCT_BENCHMARKS=OFF \
      -DBLOCKDCT_WINDOWS_PLUGINS=OFF >host.log && /opt/cmake/bin/cmake --build host -j $jobs --target identity_table \
      gateway_tests block_array_gateway_tests >>host.log" || { tail -n 40 host.log; fail "the test hosts did not build in Debian 11 (GCC 10) from the source archive (host.log)"; }
  local refused
  refused=$(refused_by_loader bullseye /check/blockdct /check/host/host)
  echo "$refused"
  in_userland bullseye host/tests/identity_table plugins outputs.bin blockdct &&
    cmp outputs.bin expected.bin && gateway_cases host/tests /check/blockdct in_userland bullseye
  local passed=$?
  [ -z "$refused" ] || fail "in Debian 11 (glibc $(in_userland bullseye ldd --version | sed -n '1s/.* //p')) the loader refuses $(echo "$refused" | sed 's/ *$//' | paste -sd ';' | sed 's/;/; /g')"
  [ "$passed" = 0 ] || fail "the .mexa64 files failed the test hosts' cases in Debian 11"
}

check_userland_octave_package() {
  artifact "blockdct-$version-octave.tar.gz"
  need_userland bullseye
  octave_package_checks in_userland bullseye
}

check_userland_build_plugins() {
  artifact "blockdct-$version-src.tar.gz"
  need_userland bullseye
  need_table
  tar -xzf "blockdct-$version-src.tar.gz" || fail "tar -x failed"
  cp "$inputs" inputs.bin
  local octave=(in_userland bullseye octave-cli --no-gui --norc --quiet --no-history)
  "${octave[@]}" --eval "cd blockdct-$version; build_plugins('/check/prompt')" || fail "build_plugins failed in Debian 11's Octave"
  "${octave[@]}" --path /check/prompt "blockdct-$version/tests/identity/octave_outputs.m" inputs.bin outputs.bin ||
    fail "the plug-ins that build_plugins made did not run"
  same_as_recorded outputs.bin
  "${octave[@]}" --path /check/prompt "blockdct-$version/tests/octave/block_array_tests.m" ||
    fail "the whole-array checks failed on the plug-ins that build_plugins made"
}

check_userland_python() { # check_userland_python SUITE MINOR pypi|debian: the wheel pip takes there
  local suite=$1 minor=$2 numpy=$3 wheel venv_options=() requirements=(pytest hypothesis) took
  for wheel in $(cd "$dist" && ls blockdct-*.whl 2>/dev/null); do mkdir -p wheels && cp "$dist/$wheel" wheels/; done
  [ -d wheels ] || fail "no wheel in $dist"
  need_userland "$suite"
  need_table
  cp "$inputs" inputs.bin
  cp "$constraints" "$top/tests/identity/python_outputs.py" .
  # The suite beside the README it reads, as in the tree.
  mkdir -p suite/python
  cp -r "$top/python/tests" suite/python/
  cp "$top/README.md" suite/
  local python=(in_userland "$suite" "python$minor")
  "${python[@]}" -c "import venv" 2>/dev/null || fail "no CPython $minor with venv in $suite"
  if [ "$numpy" = debian ]; then
    "${python[@]}" -c "import numpy" 2>/dev/null || skip "Debian's python3-numpy in $suite does not serve CPython $minor"
    venv_options=(--system-site-packages)
  else
    requirements+=(numpy)
  fi
  local venv=(in_userland "$suite" venv/bin/python)
  "${python[@]}" -m venv "${venv_options[@]}" venv || fail "venv failed"
  "${venv[@]}" -m pip install --quiet -c constraints.txt "${requirements[@]}" || fail "pip install ${requirements[*]} failed"
  # Of all the wheels, the one pip takes for this interpreter and system.
  "${venv[@]}" -m pip install --no-index --find-links /check/wheels --only-binary=:all: "blockdct==$version" ||
    fail "pip in $suite (CPython $("${python[@]}" -c 'import platform; print(platform.python_version())'), glibc $(in_userland "$suite" ldd --version | sed -n '1s/.* //p')) takes none of: $(ls wheels | tr '\n' ' ')"
  took=$("${venv[@]}" -m pip show -f blockdct | grep -c _blockdct)
  "${venv[@]}" -c "import blockdct, numpy, sys, platform
print('CPython', platform.python_version(), 'numpy', numpy.__version__, 'from', numpy.__file__)
assert blockdct.__version__ == '$version', blockdct.__version__
assert ('$numpy' == 'debian') == numpy.__file__.startswith('/usr/lib/python3/dist-packages/'), numpy.__file__" ||
    fail "import blockdct failed, its __version__ is not $version, or numpy is not the one asked for"
  [ "$took" -gt 0 ] || fail "the installed package has no extension module"
  "${venv[@]}" python_outputs.py inputs.bin outputs.bin || fail "python_outputs.py failed"
  same_as_recorded outputs.bin
  "${venv[@]}" -m pytest -q -p no:cacheprovider /check/suite/python/tests || fail "the Python suite failed"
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
# The userlands are made (or found made) while the checks here run.
for suite in $suites; do
  ("$top/scripts/userland.sh" make "$userlands/$suite" "$suite" >"$work/userland-$suite.log" 2>&1
    echo $? >"$work/userland-$suite.result") &
done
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
# A wheel of the limited API (cp3X-abi3) on every CPython from 3.X that the
# venv matrix knows, the others on their own.
for wheel in $wheels; do
  read -r python_tag abi_tag < <(echo "$wheel" | sed -n 's/^[^-]*-[^-]*-\(cp3[0-9]*\)-\([^-]*\)-.*/\1 \2/p')
  if [ "$abi_tag" = abi3 ]; then
    for minor in $(python/tests/venvs.sh list | cut -d ' ' -f 1 | sort -u -V); do
      [ "${minor#3.}" -lt "${python_tag#cp3}" ] || start "python-$python_tag-abi3-on-$minor" check_wheel "$wheel" "$minor"
    done
  else
    start "python-$python_tag" check_wheel "$wheel"
  fi
done
start debian11-mexa64 check_userland_mexa64
start debian11-octave-package check_userland_octave_package
start debian11-build_plugins check_userland_build_plugins
start debian11-python3.9 check_userland_python bullseye 3.9 pypi
for minor in 3.14 3.15; do
  start "sid-python$minor" check_userland_python sid "$minor" pypi
  start "sid-python$minor-debian-numpy" check_userland_python sid "$minor" debian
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
