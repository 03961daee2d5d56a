#!/usr/bin/env bash
# Checks that every path's transforms compiled to straight-line code: no
# jump (a loop or a branch), no call (a loop elsewhere, or a coefficient
# computed at run time) in their machine code; and that no function of the
# core holds a fused multiply-add, which would round a product and a sum once
# instead of twice: FMA3 (vfmadd132pd ..., vfmaddsub..., vfnmsub...; AVX-512F
# has its own forms of all of them) and AMD's four-operand FMA4 (vfmaddpd ...).
# usage: check_straight_line.sh OBJDUMP CORE_LIBRARY MINIMUM_FUNCTIONS
set -uo pipefail
objdump=$1 library=$2 minimum=$3
"$objdump" -d --no-show-raw-insn -C "$library" | awk -v minimum="$minimum" '
  /^[0-9a-f]+ <.*>:$/ {
    inside = $0 ~ /transform(Strided)?(Reals|Bytes)</
    if (inside) functions++
    name = $0
    next
  }
  /\t/ {
    instruction = substr($0, index($0, "\t") + 1)
    sub(/^[ \t]+/, "", instruction)
    if (instruction ~ /^v(4)?fn?m(add|sub)/ && bad++ < 10) print "fused multiply-add in " name ": " $0
    if (!inside) next
    if (instruction ~ /^(j|loop)/ && bad++ < 10) print "jump in " name ": " $0
    if (instruction ~ /^call/ && bad++ < 10) print "call in " name ": " $0
  }
  END {
    printf "%d transform functions checked, %d faults\n", functions, bad
    exit !(functions >= minimum && bad == 0)
  }'
