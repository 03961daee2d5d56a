#!/usr/bin/env bash
# Reads each plug-in's export and import tables.
#   .mexw32: one export, _mexFunction at ordinal 1 (base 1), module name equal to
#            the file name; imports from libmx.dll, libmex.dll, the C runtime and
#            the kernel only; mxGetData only in the byte deliverables.
#   .mexw64: the exports mexFunction and mexfilerequiredapiversion, module name
#            equal to the file name, imports as for .mexw32, under the 7.3 names.
#   .mexa64: mexFunction and mexfilerequiredapiversion the only dynamic symbols
#            defined; needs libmx.so and libmex.so, and of the rest only the C
#            and math libraries; imports under the 7.3 names.
#   ELF:     mexFunction is the only dynamic symbol defined.
# Under the 7.3 names: every call renamed in host_interface/mex_api_730.h is
# imported under its new name only; mxCreateNumericArray_730 and mxGetNzmax_730
# are always imported.
# usage: check_plugin_exports.sh mexw32|mexw64|mexa64 DIR | elf DIR...
set -uo pipefail
kind=$1
shift
passed=0 failed=0
check() { # check CONDITION-STATUS MESSAGE
  if [ "$1" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $2"; fi
}
renames=$(sed -n 's/^#define \(mx[A-Za-z]*\) mx[A-Za-z]*_730$/\1/p' "$(dirname "$0")/../host_interface/mex_api_730.h")

names_730() { # names_730 FILE "IMPORTED NAMES ": the 7.3 interface's naming
  local plain
  for plain in $renames; do
    [[ " $2" != *" $plain "* ]]; check $? "$1: imports the plain $plain"
  done
  [[ " $2" == *" mxCreateNumericArray_730 "* && " $2" == *" mxGetNzmax_730 "* ]]
  check $? "$1: imports $2"
}

# byte_data FILE "LIBMX IMPORTS ": mxGetData only in the byte deliverables.
byte_data() {
  case $1 in
    *_bytes.*) [[ " $2" == *" mxGetData "* ]] ;;
    *) [[ " $2" != *" mxGetData "* ]] ;;
  esac
  check $? "$1: libmx imports $2"
}

if [ "$kind" = mexw32 ] || [ "$kind" = mexw64 ]; then
  [ "$kind" = mexw32 ] && objdump=i686-w64-mingw32-objdump || objdump=x86_64-w64-mingw32-objdump
  for f in "$1"/*."$kind"; do
    name=$(basename "$f")
    table=$($objdump -p "$f")
    module=$(awk '/^Name[ \t]/ {print $NF; exit}' <<<"$table")
    [ "$module" = "$name" ]; check $? "$name: module name is '$module'"
    exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | awk '/^\t\[/ {print $NF}' | sort | tr '\n' ' ')
    count=$(awk '/^\tExport Address Table/ {print $NF; exit}' <<<"$table")
    if [ "$kind" = mexw32 ]; then
      [ "$exports" = "_mexFunction " ]; check $? "$name: exports '$exports'"
      grep -qE 'Export Address Table -- Ordinal Base 1$' <<<"$table"; check $? "$name: ordinal base is not 1"
      grep -qE '^\s+\[ +0\] \+base\[ +1\]' <<<"$table"; check $? "$name: _mexFunction is not ordinal 1"
      [ "$count" = 00000001 ]; check $? "$name: $count entries in the export address table"
    else
      [ "$exports" = "mexFunction mexfilerequiredapiversion " ]; check $? "$name: exports '$exports'"
      [ "$count" = 00000002 ]; check $? "$name: $count entries in the export address table"
    fi
    dlls=$(awk '/DLL Name:/ {print $3}' <<<"$table" | sort | tr '\n' ' ')
    [ "$dlls" = "KERNEL32.dll libmex.dll libmx.dll msvcrt.dll " ]; check $? "$name: imports from $dlls"
    mx=$(sed -n '/DLL Name: libmx.dll/,/^$/p' <<<"$table" | awk 'NF == 3 && $3 ~ /^mx/ {print $3}' | sort | tr '\n' ' ')
    byte_data "$name" "$mx"
    [ "$kind" = mexw32 ] || names_730 "$name" "$mx"
  done
elif [ "$kind" = mexa64 ]; then
  for f in "$1"/*.mexa64; do
    name=$(basename "$f")
    symbols=$(nm -D --defined-only "$f" | awk '{print $NF}' | sort | tr '\n' ' ')
    [ "$symbols" = "mexFunction mexfilerequiredapiversion " ]; check $? "$name: defines $symbols"
    needed=$(readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
    [[ " $needed" == *" libmx.so "* && " $needed" == *" libmex.so "* ]]; check $? "$name: needs $needed"
    others=$(tr ' ' '\n' <<<"$needed" | grep -vxE 'libmx\.so|libmex\.so|libc\.so\.6|libm\.so\.6|' | tr '\n' ' ')
    [ -z "$others" ]; check $? "$name: also needs $others"
    readelf -d "$f" | grep -qE '\((RPATH|RUNPATH)\)'; [ $? != 0 ]; check $? "$name: carries a library search path"
    mx=$(nm -D --undefined-only "$f" | awk '$NF ~ /^mx/ {print $NF}' | sort | tr '\n' ' ')
    byte_data "$name" "$mx"
    names_730 "$name" "$mx"
  done
else
  for dir in "$@"; do
    for f in "$dir"/*.mex "$dir"/*.so; do
      [ -e "$f" ] || continue
      symbols=$(nm -D --defined-only "$f" | awk '{print $NF}' | tr '\n' ' ')
      [ "$symbols" = "mexFunction " ]; check $? "$f: defines $symbols"
    done
  done
fi
echo "export checks: $passed passed, $failed failed"
[ "$failed" = 0 ] && [ "$passed" -gt 0 ]
