#!/usr/bin/env bash
# Builds the project through CMake's FindMatlab and matlab_add_mex against a
# mock MATLAB installation, and checks what that makes; then checks that a
# Matlab_ROOT_DIR holding no MATLAB stops the configure with a message naming
# it.
#
# The mock holds what FindMatlab reads, in the layout it reads it from:
#   bin/matlab                answers FindMatlab's one question, the version
#                             (it runs `matlab ... -r "version, exit"` with a
#                             log file): a script writing the answer, not MATLAB
#   VersionInfo.xml           the version file of the installation
#   bin/mexext                prints the MEX file extension
#   bin/glnxa64/libmx.so      the link-only libraries of our host interface
#   bin/glnxa64/libmex.so     under the 7.3 names
#   extern/include/mex.h      our own host interface under the 7.3 names,
#   extern/include/matrix.h   under the installation's header names
#   extern/version/cpp_mexapi_version.cpp   the version query matlab_add_mex
#                                           compiles into every file
#   extern/lib/glnxa64/c_exportsmexfileversion.map   the export list it links with
#
# usage: mock_matlab_build.sh SOURCE WORK LINK_LIBRARY_DIR GATEWAY_CASES PLUGIN...
set -uo pipefail
source=$1 work=$2 link_libs=$3 gateway_tests=$4
shift 4
plugins=("$@")
passed=0 failed=0
check() { # check CONDITION-STATUS MESSAGE
  if [ "$1" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $2"; fi
}
configure() { # configure BUILD_DIR MATLAB_ROOT: a build of the plug-ins only
  cmake -S "$source" -B "$1" -DCMAKE_BUILD_TYPE=Release -DMatlab_ROOT_DIR="$2" -DBLOCKDCT_TESTS=OFF \
    -DBLOCKDCT_BENCHMARKS=OFF -DBLOCKDCT_WINDOWS_PLUGINS=OFF
}

rm -rf "$work"
mock=$work/MATLAB/R2024b
mkdir -p "$mock/bin/glnxa64" "$mock/extern/include" "$mock/extern/version" "$mock/extern/lib/glnxa64"
cat >"$mock/VersionInfo.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<!-- mock installation for the build tests -->
<version_info>
  <version>24.2.0.1</version>
  <release>R2024b</release>
</version_info>
XML
printf '#!/bin/sh\necho mexa64\n' >"$mock/bin/mexext"
cat >"$mock/bin/matlab" <<'SH'
#!/bin/sh
# mock: writes MATLAB's answer to "version" into the -logfile given
while [ $# -gt 0 ]; do
  [ "$1" = -logfile ] && printf "\nans =\n\n    '24.2.0.1 (R2024b)'\n\n" >"$2"
  shift
done
SH
chmod +x "$mock/bin/mexext" "$mock/bin/matlab"
cp "$link_libs/libmx.so" "$link_libs/libmex.so" "$mock/bin/glnxa64/"
for header in mex.h matrix.h; do
  printf '/* mock installation: the 7.3 interface, as its mex command builds by default */\n#define BLOCKDCT_MX_API_730\n#include "%s/host_interface/mex.h"\n' \
    "$source" >"$mock/extern/include/$header"
done
printf '#include "%s/gateways/mex_api_version.cpp"\n' "$source" >"$mock/extern/version/cpp_mexapi_version.cpp"
cp "$source/gateways/exports.map" "$mock/extern/lib/glnxa64/c_exportsmexfileversion.map"

echo "=== configure and build against the mock at $mock"
build=$work/build
log=$(configure "$build" "$mock" 2>&1)
check $? "configure against the mock failed: $log"
grep -qF "MATLAB 24.2 at $mock: building its MEX files" <<<"$log"
check $? "the configure did not take the mock as MATLAB 24.2"
cmake --build "$build" --parallel 4 >"$work/build.log" 2>&1
check $? "build against the mock failed (log in $work/build.log)"
BLOCKDCT_PLUGIN_DIR=$build/matlab "$gateway_tests" | tail -n 3
check "${PIPESTATUS[0]}" "gateway cases on $build/matlab"
for name in "${plugins[@]}"; do
  "$source/tests/check_plugin_exports.sh" mexa64 "$build/matlab/$name.mexa64"
  check $? "export checks on $build/matlab/$name.mexa64"
  [ -f "$build/matlab/$name.m" ]; check $? "no help file $name.m beside the MEX files"
done

echo "=== a Matlab_ROOT_DIR without MATLAB stops the configure"
mkdir -p "$work/not-matlab/extern/include"
for root in /nonexistent/MATLAB/R2024b "$work/not-matlab"; do
  log=$(configure "$work/refused" "$root" 2>&1)
  status=$?
  rm -rf "$work/refused"
  [ $status != 0 ]; check $? "configure with Matlab_ROOT_DIR=$root succeeded"
  grep -qx "  *$root" <<<"$log" && grep -q "no MATLAB installation" <<<"$log"
  check $? "no message naming $root: $log"
done

echo "mock MATLAB checks: $passed passed, $failed failed"
[ "$failed" = 0 ]
