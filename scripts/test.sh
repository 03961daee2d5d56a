#!/usr/bin/env bash
# Runs every test: each workflow preset of CMakePresets.json (configure, build,
# ctest) as one suite, in the file's order: the main build; the Python package
# (ctest -L python: its wheel installed into a fresh venv, pytest there, with
# Debian's interpreter and numpy, and with each CPython 3.9-3.13 found against
# numpy's newest 2.x and 1.26 from pinned PyPI wheels, python/tests/venvs.sh);
# the core and the gateways under the address, undefined-behaviour and thread sanitizers; a
# bounded libFuzzer run on the gateways; the core where compilers would break
# the arithmetic (-march=native with FMA; Clang; aarch64, riscv64, ppc64le and
# s390x under qemu, where GCC fuses multiply-add by default). Last, the
# identity table, whose outputs must be the same bytes on every target built.
# BLOCKDCT_JOBS sets how many jobs build and test at once (default: nproc).
#
# scripts/test.sh quick: only the quick tier, for development: the main build
# brought up to date, then its core and gateway tests run natively (the test
# preset "quick"; every test's labels are in cmake/TestLabels.cmake).
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1
export CMAKE_BUILD_PARALLEL_LEVEL=${BLOCKDCT_JOBS:-$(nproc)}
export CTEST_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL
case "${1:-}" in
  "") ;;
  quick) cmake --preset default >/dev/null && cmake --build --preset default && exec ctest --preset quick; exit ;;
  *) echo "usage: scripts/test.sh [quick]" >&2; exit 2 ;;
esac
mkdir -p build/logs
passed=0 failed=0
failures=()

pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); failures+=("$1"); }

# Each line of the listing: "<name>" - <display name>
while IFS=$'\t' read -r preset title; do
  echo "=== $title"
  log=build/logs/$preset.log
  if cmake --workflow --preset "$preset" >"$log" 2>&1; then
    grep -E '^[0-9]+% tests passed' "$log"
    pass
  else
    # The failing step's tail: ctest's report, or the configure or build error.
    tail -n 60 "$log"
    fail "$title (log in $log)"
  fi
done < <(cmake --list-presets=workflow | sed -n 's/^  "\([^"]*\)" *- \(.*\)$/\1\t\2/p')

echo "=== identical bytes on every target"
if tests/identity/compare_targets.sh build; then
  pass
else
  fail "identical bytes on every target (outputs in build/identity)"
fi

for f in "${failures[@]}"; do echo "FAILED: $f"; done
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
