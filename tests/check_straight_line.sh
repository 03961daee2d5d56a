#!/usr/bin/env bash
# Checks that every path's four transforms compiled to straight-line code: no
# jump (a loop or a branch), no call (a loop elsewhere, or a coefficient
# computed at run time) in their machine code.
# usage: check_straight_line.sh OBJDUMP CORE_LIBRARY MINIMUM_FUNCTIONS
set -uo pipefail
objdump=$1 library=$2 minimum=$3
"$objdump" -d --no-show-raw-insn -C "$library" | awk -v minimum="$minimum" '
  /^[0-9a-f]+ <.*>:$/ {
    inside = $0 ~ /transform(Reals|Bytes)</
    if (inside) { functions++; name = $0 }
    next
  }
  inside && /\t/ {
    instruction = substr($0, index($0, "\t") + 1)
    sub(/^[ \t]+/, "", instruction)
    if (instruction ~ /^(j|loop)/ && bad++ < 10) print "jump in " name ": " $0
    if (instruction ~ /^call/ && bad++ < 10) print "call in " name ": " $0
  }
  END {
    printf "%d transform functions checked, %d faults\n", functions, bad
    exit !(functions >= minimum && bad == 0)
  }'
