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
export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d # nothing into the user's home
runs=0 missing=0
# The AVX-512 path runs only where the CPU has AVX-512F and the OS saves its
# registers (the kernel lists the flag only then); elsewhere its runs are
# skipped, and said so.
avx512() { # avx512 NAME COMMAND...: run, or report the run as skipped
  if grep -qw avx512f /proc/cpuinfo; then run "$@"; else echo "SKIPPED: $1: this CPU has no AVX-512F, the avx512 path was not run"; fi
}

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
avx512 x86-64-avx512 "$table" core "$out/x86-64-avx512.bin" avx512
# Each path's strided forms, the whole-array layer's, with input and output
# each row-major or column-major: four files per run, NAME-layout-x?-y?.bin.
for path in scalar sse2 avx avx2; do
  run "x86-64-$path-layouts" "$table" layouts "$out/x86-64-$path-layout" $path
done
avx512 x86-64-avx512-layouts "$table" layouts "$out/x86-64-avx512-layout" avx512
run x86-64-plugins "$table" plugins "$out/x86-64-plugins.bin" "$build/standin"
for cpu in SandyBridge Nehalem; do # dispatched to the AVX and the SSE2 path
  run "x86-64-$cpu-qemu" qemu-x86_64 -cpu $cpu "$table" core "$out/x86-64-$cpu-qemu.bin"
done
run x86-64-mexa64 "$table" plugins "$out/x86-64-mexa64.bin" "$build/mexa64"
for build_name in march-native clang; do
  run "x86-64-$build_name" "$build/$build_name/tests/identity_table" core "$out/x86-64-$build_name.bin"
  run "x86-64-$build_name-layouts" "$build/$build_name/tests/identity_table" layouts "$out/x86-64-$build_name-layout"
done
for target in aarch64:aarch64 riscv64:riscv64 powerpc64le:ppc64le s390x:s390x; do
  triplet=${target%%:*}-linux-gnu qemu=qemu-${target#*:}
  run "${target%%:*}-qemu" $qemu -L /usr/$triplet "$build/${target%%:*}/tests/identity_table" core \
    "$out/${target%%:*}-qemu.bin"
  run "${target%%:*}-qemu-layouts" $qemu -L /usr/$triplet "$build/${target%%:*}/tests/identity_table" layouts \
    "$out/${target%%:*}-qemu-layout"
done
# Each Windows build's tests made a wine prefix of their own, in its build tree.
win=$build/win32/host/identity_table.exe
wine32() { WINEARCH=win32 WINEPREFIX=$build/win32/wine32-prefix wine "$@"; }
run i686-mexw32-wine wine32 "$win" plugins "$out/i686-mexw32-wine.bin" "$build/mexw32"
for path in scalar sse2 avx avx2; do
  run "i686-$path-wine" wine32 "$win" core "$out/i686-$path-wine.bin" $path
  run "i686-$path-wine-layouts" wine32 "$win" layouts "$out/i686-$path-wine-layout" $path
done
avx512 i686-avx512-wine wine32 "$win" core "$out/i686-avx512-wine.bin" avx512
avx512 i686-avx512-wine-layouts wine32 "$win" layouts "$out/i686-avx512-wine-layout" avx512
win64=$build/win64/host/identity_table.exe
wine64() { WINEARCH=win64 WINEPREFIX=$build/win64/wine64-prefix wine "$@"; }
run x86-64-mexw64-wine wine64 "$win64" plugins "$out/x86-64-mexw64-wine.bin" "$build/mexw64"
for path in scalar sse2 avx avx2; do
  run "x86-64-win64-$path-wine" wine64 "$win64" core "$out/x86-64-win64-$path-wine.bin" $path
  run "x86-64-win64-$path-wine-layouts" wine64 "$win64" layouts "$out/x86-64-win64-$path-wine-layout" $path
done
avx512 x86-64-win64-avx512-wine wine64 "$win64" core "$out/x86-64-win64-avx512-wine.bin" avx512
avx512 x86-64-win64-avx512-wine-layouts wine64 "$win64" layouts "$out/x86-64-win64-avx512-wine-layout" avx512
"$table" inputs "$out/inputs.bin"
run octave-plugins octave-cli --no-gui --norc --quiet --no-history --path "$build/octave" "$here/octave_outputs.m" \
  "$out/inputs.bin" "$out/octave-plugins.bin"
# The Python package as installed from its wheel into the venv of the
# python_package test.
run python-package "$build/python/venv/bin/python" "$here/python_outputs.py" "$out/inputs.bin" \
  "$out/python-package.bin"
# The package on each supported CPython under both numpy majors, from the
# venvs of the python_cp3X_numpyN tests (python/tests/venvs.sh); a CPython
# not on this machine is reported skipped.
venvs=$here/../../python/tests/venvs.sh
while read -r minor major; do
  name=python-cp${minor/./}-$major
  if [ -z "$("$venvs" interpreter "$minor")" ]; then
    echo "SKIPPED: $name: no CPython $minor found"
  else
    run "$name" "$build/python/matrix/cp${minor/./}-$major/venv/bin/python" "$here/python_outputs.py" \
      "$out/inputs.bin" "$out/$name.bin"
  fi
done < <("$venvs" list)
# The plug-ins as pkg builds them from the Octave package, installed into a
# home of its own.
package=$(ls "$build"/package/blockdct-*.tar.gz 2>/dev/null | head -n 1)
package_home=$out/package-home
rm -rf "$package_home"
mkdir -p "$package_home"
if [ -n "$package" ] && HOME=$package_home octave-cli --no-gui --norc --quiet --no-history --eval "pkg install -local '$package'" \
     >"$out/package-install.log" 2>&1; then
  run octave-package env HOME="$package_home" octave-cli --no-gui --norc --quiet --no-history "$here/octave_outputs.m" \
    "$out/inputs.bin" "$out/octave-package.bin" blockdct
else
  echo "FAILED: pkg install of the Octave package (log in $out/package-install.log)"
  missing=$((missing + 1))
fi

# The plug-ins as users build them at the Octave prompt, with build_plugins.
prompt=$out/prompt-build
rm -rf "$prompt"
if octave-cli --no-gui --norc --quiet --no-history --path "$here/../.." --eval "build_plugins('$prompt');" >"$out/prompt-build.log" 2>&1; then
  run octave-prompt-build octave-cli --no-gui --norc --quiet --no-history --path "$prompt" "$here/octave_outputs.m" \
    "$out/inputs.bin" "$out/octave-prompt-build.bin"
else
  echo "FAILED: build_plugins at the Octave prompt (log in $out/prompt-build.log)"
  missing=$((missing + 1))
fi

BLOCKDCT_IDENTITY_EXPECTED=$here/expected_outputs.bin BLOCKDCT_IDENTITY_OUTPUTS=$out \
  "$build/tests/identity_compare" --gtest_brief=1
status=$?
[ $missing -eq 0 ] && [ $status -eq 0 ]
