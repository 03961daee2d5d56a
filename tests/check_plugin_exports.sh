#!/usr/bin/env bash
# Reads one plug-in's export and import tables.
#   .mexw32: one export, _mexFunction at ordinal 1 (base 1), module name equal to
#            the file name; imports from libmx.dll, libmex.dll, the C runtime and
#            the kernel only; mxGetData only in the byte and whole-array
#            plug-ins; mxCreateUninitNumericArray never (older hosts lack it:
#            the whole-array plug-ins look it up at run time).
#   ELF:     mexFunction is the only dynamic symbol defined (of an Octave
#            oct-file <name>.oct, its installer G<name>).
# Prints every finding and fails if there is any.
# usage: check_plugin_exports.sh mexw32|elf FILE
set -uo pipefail
kind=$1 f=$2
name=$(basename "$f")
status=0
expect() { # expect CONDITION-STATUS FINDING
  [ "$1" = 0 ] || { echo "FAILED: $name: $2"; status=1; }
}

[ -e "$f" ] || { echo "FAILED: no file $f"; exit 1; }
if [ "$kind" = mexw32 ]; then
  table=$(i686-w64-mingw32-objdump -p "$f")
  module=$(awk '/^Name[ \t]/ {print $NF; exit}' <<<"$table")
  [ "$module" = "$name" ]; expect $? "module name is '$module'"
  exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | awk '/^\t\[/ {print $NF}')
  [ "$exports" = "_mexFunction" ]; expect $? "exports '$(echo $exports)'"
  grep -qE 'Export Address Table -- Ordinal Base 1$' <<<"$table"; expect $? "ordinal base is not 1"
  grep -qE '^\s+\[ +0\] \+base\[ +1\]' <<<"$table"; expect $? "_mexFunction is not ordinal 1"
  count=$(awk '/^\tExport Address Table/ {print $NF; exit}' <<<"$table")
  [ "$count" = 00000001 ]; expect $? "$count entries in the export address table"
  dlls=$(awk '/DLL Name:/ {print $3}' <<<"$table" | sort | tr '\n' ' ')
  [ "$dlls" = "KERNEL32.dll libmex.dll libmx.dll msvcrt.dll " ]; expect $? "imports from $dlls"
  mx=$(sed -n '/DLL Name: libmx.dll/,/^$/p' <<<"$table" | awk 'NF == 3 && $3 ~ /^mx/ {print $3}' | sort | tr '\n' ' ')
  case $name in
    *_bytes.mexw32 | *_blocks.mexw32) [[ " $mx" == *" mxGetData "* ]] ;;
    *) [[ " $mx" != *" mxGetData "* ]] ;;
  esac
  expect $? "libmx imports $mx"
  [[ " $mx" != *" mxCreateUninitNumericArray "* ]]; expect $? "imports mxCreateUninitNumericArray"
else
  entry=mexFunction
  [[ $name == *.oct ]] && entry=G${name%.oct}
  symbols=$(nm -D --defined-only "$f" | awk '{print $NF}' | tr '\n' ' ')
  [ "$symbols" = "$entry " ]; expect $? "defines $symbols"
fi
exit $status
