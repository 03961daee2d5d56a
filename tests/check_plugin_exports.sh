#!/usr/bin/env bash
# Reads one plug-in's export and import tables.
#   .mexw32: one export, _mexFunction at ordinal 1 (base 1), module name equal to
#            the file name; imports from libmx.dll, libmex.dll, the C runtime and
#            the kernel only; mxGetData only in the byte and whole-array
#            plug-ins; mxCreateUninitNumericArray never (older hosts lack it:
#            the whole-array plug-ins look it up at run time).
#   .mexw64: the exports mexFunction and mexfilerequiredapiversion, module name
#            equal to the file name, imports as for .mexw32, under the 7.3 names.
#   .mexa64: mexFunction and mexfilerequiredapiversion the only dynamic symbols
#            defined; needs libmx.so and libmex.so, and of the rest only the C
#            and math libraries, and only in the whole-array plug-ins (the
#            others hold no C++ runtime) the dynamic loader (which the C++
#            runtime linked into them asks for its thread-local storage),
#            libpthread and the unwinder, libgcc_s; no library search path; mxGetData only in the byte and whole-array
#            plug-ins; imports under the 7.3 names; symbol versions within
#            the floor below.
#   wheel:   the Python module in a wheel (blockdct/_blockdct*.so), or in
#            each blockdct-*.whl of a directory (none there: skipped, exit 77):
#            PyInit__blockdct the only dynamic symbol defined; symbol
#            versions within the floor below.
#   ELF:     mexFunction is the only dynamic symbol defined (of an Octave
#            oct-file <name>.oct, its installer G<name>).
# The floor: the newest symbol version a shipped Linux file may ask for, per
# kind and version namespace; a namespace without a row may not be asked for
# at all. glibc 2.28 is RHEL 8's, the oldest Linux that MATLAB supports, and
# numpy's wheels' floor (manylinux_2_28); the module's libstdc++ and libgcc_s
# versions are those manylinux_2_28 allows. A .mexa64 file asks for no
# libstdc++ version (it carries its own runtime; MATLAB loads an older one),
# and of libgcc_s for no more than that policy allows.
# Under the 7.3 names: every call renamed in host_interface/mex_api_730.h is
# imported under its new name only, every suffixed import is one of those
# renames (a real 64-bit libmx has no other _730 entry, and its loader refuses
# a file that asks for one), and mxCreateNumericArray_730 and mxGetNzmax_730
# are imported (by the whole-array plug-ins, the plain
# mxCreateUninitNumericArray, mxGetDimensions_730 and
# mxGetNumberOfDimensions_730).
# Prints every finding and fails if there is any.
# usage: check_plugin_exports.sh mexw32|mexw64|mexa64|wheel|elf FILE
set -uo pipefail
floor_table="
mexa64 GLIBC 2.28
mexa64 GCC 7.0.0
wheel GLIBC 2.28
wheel GCC 7.0.0
wheel GLIBCXX 3.4.24
wheel CXXABI 1.3.11
"
kind=$1 f=$2
name=$(basename "$f")
status=0
expect() { # expect CONDITION-STATUS FINDING
  [ "$1" = 0 ] || { echo "FAILED: $name: $2"; status=1; }
}
renames=$(sed -n 's/^#define \(mx[A-Za-z]*\) mx[A-Za-z]*_730$/\1/p' "$(dirname "$0")/../host_interface/mex_api_730.h" | tr '\n' ' ')

# byte_data "LIBMX IMPORTS ": mxGetData only in the byte plug-ins.
byte_data() {
  case $name in
    *_bytes.* | *_blocks.*) [[ " $1" == *" mxGetData "* ]] ;;
    *) [[ " $1" != *" mxGetData "* ]] ;;
  esac
  expect $? "libmx imports $1"
}

# names_730 "LIBMX IMPORTS ": the 7.3 interface's naming.
names_730() {
  local plain
  local plain imported
  for plain in $renames; do
    [[ " $1" != *" $plain "* ]]; expect $? "imports the plain $plain"
  done
  for imported in $1; do
    [[ $imported != *_730 || " $renames " == *" ${imported%_730} "* ]]; expect $? "imports $imported, which no libmx has"
  done
  case $name in
    *_blocks.*) [[ " $1" == *" mxCreateUninitNumericArray "* && " $1" == *" mxGetDimensions_730 "* &&
                   " $1" == *" mxGetNumberOfDimensions_730 "* ]] ;;
    *) [[ " $1" == *" mxCreateNumericArray_730 "* && " $1" == *" mxGetNzmax_730 "* ]] ;;
  esac
  expect $? "imports $1"
}

# floor ELF-FILE: every symbol version it asks for (its version needs, which
# the loader checks) within the floor of this kind.
floor() {
  local version space number highest users
  for version in $(readelf -V -W "$1" | sed -n "/'\.gnu\.version_r'/,\$ s/.* Name: \([^ ]*\) .*Flags:.*/\1/p" | sort -u); do
    space=${version%%_*} number=${version#*_}
    highest=$(awk -v kind="$kind" -v space="$space" '$1 == kind && $2 == space {print $3}' <<<"$floor_table")
    users=$(objdump -T "$1" | awk -v v="($version)" 'index($0, v) {print $NF}' | tr '\n' ' ')
    if [ -z "$highest" ]; then
      expect 1 "asks for $version (${users% }): no $space version at all"
    else
      [[ $number =~ ^[0-9.]+$ && $(printf '%s\n' "$number" "$highest" | sort -V | tail -n 1) = "$highest" ]]
      expect $? "asks for $version (${users% }), newer than ${space}_$highest"
    fi
  done
}

if [ "$kind" = wheel ] && [ -d "$f" ]; then
  wheels=("$f"/blockdct-*.whl)
  [ -e "${wheels[0]}" ] || { echo "SKIPPED: no blockdct-*.whl in $f (scripts/build.sh builds one)"; exit 77; }
  for wheel in "${wheels[@]}"; do "$0" wheel "$wheel" || status=1; done
  exit $status
fi
[ -e "$f" ] || { echo "FAILED: no file $f"; exit 1; }
if [ "$kind" = mexw32 ] || [ "$kind" = mexw64 ]; then
  [ "$kind" = mexw32 ] && objdump=i686-w64-mingw32-objdump || objdump=x86_64-w64-mingw32-objdump
  table=$($objdump -p "$f")
  module=$(awk '/^Name[ \t]/ {print $NF; exit}' <<<"$table")
  [ "$module" = "$name" ]; expect $? "module name is '$module'"
  exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | awk '/^\t\[/ {print $NF}' | sort | tr '\n' ' ')
  count=$(awk '/^\tExport Address Table/ {print $NF; exit}' <<<"$table")
  if [ "$kind" = mexw32 ]; then
    [ "$exports" = "_mexFunction " ]; expect $? "exports '$exports'"
    grep -qE 'Export Address Table -- Ordinal Base 1$' <<<"$table"; expect $? "ordinal base is not 1"
    grep -qE '^\s+\[ +0\] \+base\[ +1\]' <<<"$table"; expect $? "_mexFunction is not ordinal 1"
    [ "$count" = 00000001 ]; expect $? "$count entries in the export address table"
  else
    [ "$exports" = "mexFunction mexfilerequiredapiversion " ]; expect $? "exports '$exports'"
    [ "$count" = 00000002 ]; expect $? "$count entries in the export address table"
  fi
  dlls=$(awk '/DLL Name:/ {print $3}' <<<"$table" | sort | tr '\n' ' ')
  [ "$dlls" = "KERNEL32.dll libmex.dll libmx.dll msvcrt.dll " ]; expect $? "imports from $dlls"
  mx=$(sed -n '/DLL Name: libmx.dll/,/^$/p' <<<"$table" | awk 'NF == 3 && $3 ~ /^mx/ {print $3}' | sort | tr '\n' ' ')
  byte_data "$mx"
  [ "$kind" = mexw32 ] || names_730 "$mx"
  if [ "$kind" = mexw32 ]; then
    [[ " $mx" != *" mxCreateUninitNumericArray "* ]]; expect $? "imports mxCreateUninitNumericArray"
  fi
elif [ "$kind" = mexa64 ]; then
  symbols=$(nm -D --defined-only "$f" | awk '{print $NF}' | sort | tr '\n' ' ')
  [ "$symbols" = "mexFunction mexfilerequiredapiversion " ]; expect $? "defines $symbols"
  needed=$(readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
  [[ " $needed" == *" libmx.so "* && " $needed" == *" libmex.so "* ]]; expect $? "needs $needed"
  runtime=
  [[ $name == *_blocks.* ]] && runtime='|ld-linux-x86-64\.so\.2|libpthread\.so\.0|libgcc_s\.so\.1'
  others=$(tr ' ' '\n' <<<"$needed" | grep -vxE "libmx\.so|libmex\.so|libc\.so\.6|libm\.so\.6$runtime|" | tr '\n' ' ')
  [ -z "$others" ]; expect $? "also needs $others"
  ! readelf -d "$f" | grep -qE '\((RPATH|RUNPATH)\)'; expect $? "carries a library search path"
  mx=$(nm -D --undefined-only "$f" | awk '$NF ~ /^mx/ {print $NF}' | sort | tr '\n' ' ')
  byte_data "$mx"
  names_730 "$mx"
  floor "$f"
elif [ "$kind" = wheel ]; then
  unpacked=$(mktemp -d)
  trap 'rm -rf "$unpacked"' EXIT
  unzip -q "$f" 'blockdct/_blockdct*.so' -d "$unpacked" || expect 1 "holds no blockdct/_blockdct*.so"
  for module in "$unpacked"/blockdct/_blockdct*.so; do
    [ -e "$module" ] || continue
    name=$(basename "$module")
    symbols=$(nm -D --defined-only "$module" | awk '{print $NF}' | tr '\n' ' ')
    [ "$symbols" = "PyInit__blockdct " ]; expect $? "defines $symbols"
    floor "$module"
  done
else
  entry=mexFunction
  [[ $name == *.oct ]] && entry=G${name%.oct}
  symbols=$(nm -D --defined-only "$f" | awk '{print $NF}' | tr '\n' ' ')
  [ "$symbols" = "$entry " ]; expect $? "defines $symbols"
fi
exit $status
