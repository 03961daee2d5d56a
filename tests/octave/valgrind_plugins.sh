#!/usr/bin/env bash
# Runs octave-cli under valgrind memcheck over valgrind_calls.m and fails on
# any invalid read or write, use of uninitialised values or bad free whose
# stack passes through one of the plug-ins. (Octave's own reports, if any,
# are left to Octave.)
# usage: valgrind_plugins.sh <directory of the Octave plug-ins> NAME...
set -uo pipefail
dir=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
valgrind --tool=memcheck --error-limit=no --track-origins=no --log-file="$log" \
  octave-cli --no-gui --norc --quiet --no-history --no-window-system --path "$dir" "$here/valgrind_calls.m" "$@"
status=$?
[ $status -eq 0 ] || { echo "octave-cli under valgrind exited with $status"; tail -20 "$log"; exit 1; }
# Each report is a block of lines from its headline to a blank line.
reports=$(awk -v dir="$dir" '
  /^==[0-9]+== (Invalid|Conditional|Use of uninitialised|Syscall param|Mismatched free|Source and destination)/ { block = $0; inblock = 1; next }
  inblock && /^==[0-9]+== *$/ { if (block ~ dir) { print block; print "" }; inblock = 0; next }
  inblock { block = block "\n" $0 }
' "$log")
total=$(grep -cE '^==[0-9]+== (Invalid|Conditional|Use of uninitialised)' "$log")
if [ -n "$reports" ]; then
  echo "$reports"
  echo "valgrind: reports through the plug-ins above ($total reports in all)"
  exit 1
fi
echo "valgrind: no report through the plug-ins ($total reports in all, none in $dir)"
