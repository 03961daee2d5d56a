#!/usr/bin/env bash
# Reads each plug-in's export and import tables.
#   .mexw32: one export, _mexFunction at ordinal 1 (base 1), module name equal to
#            the file name; imports from libmx.dll, libmex.dll, the C runtime and
#            the kernel only; mxGetData only in the byte and whole-array
#            deliverables; mxCreateUninitNumericArray never (older hosts lack
#            it: the whole-array ones look it up at run time).
#   ELF:     mexFunction is the only dynamic symbol defined (of an Octave
#            oct-file <name>.oct, its installer G<name>).
# usage: check_plugin_exports.sh mexw32 DIR | elf DIR...
set -uo pipefail
kind=$1
shift
passed=0 failed=0
check() { # check CONDITION-STATUS MESSAGE
  if [ "$1" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $2"; fi
}

if [ "$kind" = mexw32 ]; then
  for f in "$1"/*.mexw32; do
    name=$(basename "$f")
    table=$(i686-w64-mingw32-objdump -p "$f")
    module=$(awk '/^Name[ \t]/ {print $NF; exit}' <<<"$table")
    [ "$module" = "$name" ]; check $? "$name: module name is '$module'"
    exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | awk '/^\t\[/ {print $NF}')
    [ "$exports" = "_mexFunction" ]; check $? "$name: exports '$(echo $exports)'"
    grep -qE 'Export Address Table -- Ordinal Base 1$' <<<"$table"; check $? "$name: ordinal base is not 1"
    grep -qE '^\s+\[ +0\] \+base\[ +1\]' <<<"$table"; check $? "$name: _mexFunction is not ordinal 1"
    count=$(awk '/^\tExport Address Table/ {print $NF; exit}' <<<"$table")
    [ "$count" = 00000001 ]; check $? "$name: $count entries in the export address table"
    dlls=$(awk '/DLL Name:/ {print $3}' <<<"$table" | sort | tr '\n' ' ')
    [ "$dlls" = "KERNEL32.dll libmex.dll libmx.dll msvcrt.dll " ]; check $? "$name: imports from $dlls"
    mx=$(sed -n '/DLL Name: libmx.dll/,/^$/p' <<<"$table" | awk 'NF == 3 && $3 ~ /^mx/ {print $3}' | sort | tr '\n' ' ')
    case $name in
      *_bytes.mexw32 | *_blocks.mexw32) [[ " $mx" == *" mxGetData "* ]] ;;
      *) [[ " $mx" != *" mxGetData "* ]] ;;
    esac
    check $? "$name: libmx imports $mx"
    [[ " $mx" != *" mxCreateUninitNumericArray "* ]]; check $? "$name: imports mxCreateUninitNumericArray"
  done
else
  for dir in "$@"; do
    for f in "$dir"/*.mex "$dir"/*.so "$dir"/*.mexa64; do
      [ -e "$f" ] || continue
      symbols=$(nm -D --defined-only "$f" | awk '{print $NF}' | tr '\n' ' ')
      [ "$symbols" = "mexFunction " ]; check $? "$f: defines $symbols"
    done
    for f in "$dir"/*.oct; do
      [ -e "$f" ] || continue
      symbols=$(nm -D --defined-only "$f" | awk '{print $NF}' | tr '\n' ' ')
      [ "$symbols" = "G$(basename "$f" .oct) " ]; check $? "$f: defines $symbols"
    done
  done
fi
echo "export checks: $passed passed, $failed failed"
[ "$failed" = 0 ] && [ "$passed" -gt 0 ]
