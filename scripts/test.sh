#!/usr/bin/env bash
# Runs every test: the main build's suites; the core and gateway suites under
# the address, undefined-behaviour and thread sanitizers; a bounded libFuzzer
# run on the gateways; the core's suites in builds where compilers would break
# the arithmetic (-march=native with FMA; aarch64, riscv64, ppc64le and s390x
# under qemu, where GCC fuses multiply-add by default; Clang); and last the
# identity table, whose outputs must be the same bytes on every target built
# here.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh || exit 1
jobs=$(nproc)
passed=0 failed=0
failures=()

# suite NAME BUILD_DIR [cmake args...]: configure, build and run ctest there.
suite() {
  local name=$1 dir=$2
  shift 2
  echo "=== $name"
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >"$dir/configure.log" 2>&1; then
    tail -n 40 "$dir/configure.log"
  elif ! cmake --build "$dir" --parallel "$jobs" >"$dir/build.log" 2>&1; then
    grep -E -m 40 'error|Error' "$dir/build.log"
  elif ctest --test-dir "$dir" --output-on-failure -j "$jobs"; then
    passed=$((passed + 1))
    return
  fi
  failed=$((failed + 1))
  failures+=("$name (logs in $dir)")
}

suite "main build" build
suite "core and gateways, address and undefined-behaviour sanitizers" build/asan \
  -DBLOCKDCT_HOST_PLUGINS=OFF -DBLOCKDCT_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
suite "core and gateways, thread sanitizer" build/tsan \
  -DBLOCKDCT_HOST_PLUGINS=OFF -DBLOCKDCT_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=-fsanitize=thread"
CXX=clang++ suite "gateways fuzzed with libFuzzer (clang, address and undefined sanitizers)" build/fuzz \
  -DBLOCKDCT_HOST_PLUGINS=OFF -DBLOCKDCT_BENCHMARKS=OFF -DBLOCKDCT_FUZZ=ON -DBLOCKDCT_FUZZ_SECONDS=60 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
suite "core, -march=native" build/march-native -DBLOCKDCT_CORE_ONLY=ON -DCMAKE_CXX_FLAGS=-march=native
CXX=clang++ suite "core, clang" build/clang -DBLOCKDCT_CORE_ONLY=ON
for target in aarch64 riscv64 powerpc64le s390x; do
  suite "core, $target under qemu" build/$target -DBLOCKDCT_CORE_ONLY=ON \
    -DCMAKE_TOOLCHAIN_FILE=cmake/$target-linux-gnu.cmake
done

echo "=== identical bytes on every target"
if tests/identity/compare_targets.sh build; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  failures+=("identical bytes on every target (outputs in build/identity)")
fi

for f in "${failures[@]}"; do echo "FAILED: $f"; done
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
