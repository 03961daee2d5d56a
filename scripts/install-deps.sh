#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and nothing else:
#   cmake g++ clang libclang-rt-14-dev   the native build, sanitizers and libFuzzer
#   libgtest-dev libbenchmark-dev        unit tests and benchmarks
#   libfftw3-dev                         the benchmark's reference transform
#   octave liboctave-dev                 octave-cli and mkoctfile, the real host here
#   g++-mingw-w64-i686                   the 32-bit Windows cross compiler
#   wine wine32:i386                     runs the win32 test host
#   qemu-user g++-aarch64-linux-gnu      the aarch64 cross build and its emulator
#   valgrind                             memcheck of the Octave plug-ins
# Packages already present are left alone; when nothing is missing it does nothing.
# As a non-root user it prints the apt-get line to run and stops.
set -euo pipefail

packages=(cmake g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev libfftw3-dev
          octave liboctave-dev g++-mingw-w64-i686 wine wine32:i386
          qemu-user g++-aarch64-linux-gnu valgrind)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
[ ${#missing[@]} -eq 0 ] && exit 0

needs_i386=0
for p in "${missing[@]}"; do [[ $p == *:i386 ]] && needs_i386=1; done
if ! dpkg --print-foreign-architectures | grep -qx i386 && [ $needs_i386 = 1 ]; then
  add_arch="dpkg --add-architecture i386 && "
else
  add_arch=""
fi
line="${add_arch}apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run as root:  $line" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
[ -n "$add_arch" ] && dpkg --add-architecture i386
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
