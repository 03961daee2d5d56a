#!/usr/bin/env bash
# Runs the identity table on every target built under BUILD (see
# scripts/test.sh) and checks that all outputs are identical, NaN compared as
# NaN, and equal to the recorded expected outputs.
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
for path in scalar sse2 avx2; do
  run "x86-64-$path" "$table" core "$out/x86-64-$path.bin" $path
done
run x86-64-plugins "$table" plugins "$out/x86-64-plugins.bin" "$build/standin"
run x86-64-mexa64 "$table" plugins "$out/x86-64-mexa64.bin" "$build/mexa64"
run x86-64-march-native "$build/march-native/tests/identity_table" core "$out/x86-64-march-native.bin"
run aarch64-qemu qemu-aarch64 -L /usr/aarch64-linux-gnu "$build/aarch64/tests/identity_table" core "$out/aarch64-qemu.bin"
win=$build/win32/host/identity_table.exe
run i686-mexw32-wine wine "$win" plugins "$out/i686-mexw32-wine.bin" "$build/mexw32"
for path in scalar sse2 avx2; do
  run "i686-$path-wine" wine "$win" core "$out/i686-$path-wine.bin" $path
done
win64=$build/win64/host/identity_table.exe
wine64() { WINEARCH=win64 WINEPREFIX=$build/win64/wine64-prefix wine "$@"; }
run x86-64-mexw64-wine wine64 "$win64" plugins "$out/x86-64-mexw64-wine.bin" "$build/mexw64"
for path in scalar sse2 avx2; do
  run "x86-64-win64-$path-wine" wine64 "$win64" core "$out/x86-64-win64-$path-wine.bin" $path
done
"$table" inputs "$out/inputs.bin"
run octave-plugins octave-cli --no-gui --norc --quiet --path "$build/octave" "$here/octave_outputs.m" \
  "$out/inputs.bin" "$out/octave-plugins.bin"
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

"$table" compare "$here/expected_outputs.bin" "$out"/[!i]*.bin "$out"/i686*.bin
status=$?
[ $missing -eq 0 ] && [ $status -eq 0 ]
