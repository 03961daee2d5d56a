#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and nothing else:
#   cmake g++ clang libclang-rt-14-dev   the native build, sanitizers and libFuzzer
#   libgtest-dev libbenchmark-dev        unit tests and benchmarks
#   libfftw3-dev                         the benchmark's reference transform
#   octave liboctave-dev                 octave-cli and mkoctfile, the real host here
#   make                                 CMake's generator, and pkg install's build of the Octave package
#   pkg-config                           finds FFTW for the benchmarks
#   g++-mingw-w64-i686 g++-mingw-w64-x86-64   the 32- and 64-bit Windows cross compilers
#   wine wine32:i386 wine64              run the win32 and win64 test hosts
#   qemu-user                            runs the cross-built tests:
#   g++-aarch64-linux-gnu g++-riscv64-linux-gnu g++-powerpc64le-linux-gnu g++-s390x-linux-gnu
#                                        targets where GCC fuses multiply-add by default
#   valgrind                             memcheck of the Octave plug-ins
#   python3-numpy python3-scipy          scipy's dctn, a peer in the whole-image benchmark
#   python3-dev python3-setuptools python3-wheel python3-pip   the Python package's build and wheel
#   python3-venv python3-pytest python3-dask python3-distributed   its tests, in a venv, on a Dask cluster
#   python3-zarr                         the README's Dask example's stores, in that venv
#   python3-hypothesis                   its property tests
# Packages already present are left alone; when nothing is missing it does nothing.
# As a non-root user it prints the apt-get line to run and stops.
set -euo pipefail

packages=(cmake g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev libfftw3-dev pkg-config
          octave liboctave-dev make g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64
          qemu-user g++-aarch64-linux-gnu g++-riscv64-linux-gnu g++-powerpc64le-linux-gnu
          g++-s390x-linux-gnu valgrind python3-numpy python3-scipy python3-dev python3-setuptools
          python3-wheel python3-pip python3-venv python3-pytest python3-dask python3-distributed
          python3-zarr python3-hypothesis)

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
