#!/usr/bin/env bash
# Runs the identity table on every target built under BUILD (see
# scripts/test.sh) and checks that all outputs are the same bytes, NaN
# included, and equal to the recorded expected outputs.
# usage: compare_targets.sh BUILD
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out=$build/identity
mkdir -p "$out"
rm -f "$out"/*.bin
export WINEDEBUG=-all
runs=0 missing=0

run() { # run NAME COMMAND...: one target's outputs into $out/NAME.bin
  local name=$1
  shift
  if "$@"; then runs=$((runs + 1)); else echo "FAILED: $name did not run"; missing=$((missing + 1)); fi
}

table=$build/tests/identity_table
run x86-64-dispatched "$table" core "$out/x86-64-dispatched.bin"
for path in scalar sse2 avx avx2; do
  run "x86-64-$path" "$table" core "$out/x86-64-$path.bin" $path
done
run x86-64-plugins "$table" plugins "$out/x86-64-plugins.bin" "$build/standin"
for cpu in SandyBridge Nehalem; do # dispatched to the AVX and the SSE2 path
  run "x86-64-$cpu-qemu" qemu-x86_64 -cpu $cpu "$table" core "$out/x86-64-$cpu-qemu.bin"
done
run x86-64-march-native "$build/march-native/tests/identity_table" core "$out/x86-64-march-native.bin"
run x86-64-clang "$build/clang/tests/identity_table" core "$out/x86-64-clang.bin"
for target in aarch64:aarch64 riscv64:riscv64 powerpc64le:ppc64le s390x:s390x; do
  triplet=${target%%:*}-linux-gnu qemu=qemu-${target#*:}
  run "${target%%:*}-qemu" $qemu -L /usr/$triplet "$build/${target%%:*}/tests/identity_table" core \
    "$out/${target%%:*}-qemu.bin"
done
win=$build/win32/host/identity_table.exe
run i686-mexw32-wine wine "$win" plugins "$out/i686-mexw32-wine.bin" "$build/mexw32"
for path in scalar sse2 avx avx2; do
  run "i686-$path-wine" wine "$win" core "$out/i686-$path-wine.bin" $path
done
"$table" inputs "$out/inputs.bin"
run octave-plugins octave-cli --no-gui --norc --quiet --path "$build/octave" "$here/octave_outputs.m" \
  "$out/inputs.bin" "$out/octave-plugins.bin"

"$table" compare "$here/expected_outputs.bin" "$out"/[!i]*.bin "$out"/i686*.bin
status=$?
[ $missing -eq 0 ] && [ $status -eq 0 ]
