#!/bin/sh
# Installs the build with `cmake --install` into a prefix of its own, with the
# licence in share/doc/blockdct and the public headers alone, and builds a
# user's program against it twice, by the CMake package (find_package(blockdct 1.0 REQUIRED)) and by
# pkg-config, each compiled with -march=native -ffp-contract=fast; both must
# give the identity table's expected bytes. The README's C++ example, as its
# reader copies it, is built and run both ways too.
#   check_install.sh CMAKE BUILD CONSUMER_SOURCE WORK IDENTITY_TABLE EXPECTED CXX
set -eu
cmake=$1 build=$2 source=$3 work=$4 identity_table=$5 expected=$6 cxx=$7
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
cmp "$source/../../LICENSE" "$prefix/share/doc/blockdct/LICENSE"
# The public headers and no others: the layer's threads are its own.
headers=$(cd "$prefix/include/blockdct" && echo *)
public="block_array.hpp block_transform.hpp coefficient_table.hpp direction.hpp element_types.hpp floating_point_mode.hpp"
[ "$headers" = "$public" ] || { echo "FAILED: installed headers $headers, not $public"; exit 1; }
"$identity_table" inputs "$work/inputs.bin"
# The README's C++ section's code block.
example=$work/readme_example.cpp
sed -n '/^### C++$/,/^## /p' "$source/../../README.md" | sed -n '/^```cpp$/,/^```$/p' | sed '1d;$d' >"$example"
[ -s "$example" ] || { echo "FAILED: no C++ code block in the README's C++ section"; exit 1; }

"$cmake" -S "$source" -B "$work/cmake" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DREADME_EXAMPLE="$example" >"$work/cmake.log"
"$cmake" --build "$work/cmake" >>"$work/cmake.log"
"$work/cmake/consumer" "$work/inputs.bin" "$work/by_cmake.bin"
cmp "$expected" "$work/by_cmake.bin"
"$work/cmake/readme_example"
echo "find_package: the expected bytes; the README's example runs"

if ! command -v pkg-config >/dev/null; then
  echo "pkg-config not found: its half not run"
  exit 77
fi
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# Include directories, and nothing of the core's own options.
for flag in $(pkg-config --cflags blockdct); do
  case $flag in
    -I*) ;;
    *) echo "pkg-config hands its users $flag"; exit 1 ;;
  esac
done
# shellcheck disable=SC2046 # the flags are words
"$cxx" -std=c++17 -O2 -march=native -ffp-contract=fast "$source/consumer.cpp" $(pkg-config --cflags --libs blockdct) \
  -o "$work/consumer_pc"
"$work/consumer_pc" "$work/inputs.bin" "$work/by_pkg_config.bin"
cmp "$expected" "$work/by_pkg_config.bin"
# shellcheck disable=SC2046
"$cxx" -std=c++17 -O2 "$example" $(pkg-config --cflags --libs blockdct) -o "$work/readme_example_pc"
"$work/readme_example_pc"
echo "pkg-config: the expected bytes; the README's example runs"
