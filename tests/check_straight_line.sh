#!/usr/bin/env bash
# Checks that every path's four transforms compiled to straight-line code: no
# backward jump (a loop), no call (a loop elsewhere, or a coefficient computed at
# run time) in their machine code.
# usage: check_straight_line.sh OBJDUMP CORE_LIBRARY MINIMUM_FUNCTIONS
set -uo pipefail
objdump=$1 library=$2 minimum=$3
"$objdump" -d --no-show-raw-insn -C "$library" | awk -v minimum="$minimum" '
  function hex(text,   value, k) {
    value = 0
    text = tolower(text)
    for (k = 1; k <= length(text); k++) value = value * 16 + index("0123456789abcdef", substr(text, k, 1)) - 1
    return value
  }
  /^[0-9a-f]+ <.*>:$/ {
    inside = $0 ~ /transform(Reals|Bytes)</
    if (inside) { functions++; name = $0 }
    next
  }
  inside && /\t/ {
    tab = index($0, "\t")
    location = substr($0, 1, tab - 1)
    gsub(/[ :]/, "", location)
    address = hex(location)
    instruction = substr($0, tab + 1)
    sub(/^[ \t]+/, "", instruction)
    if (instruction ~ /^(j|loop)/) {
      split(instruction, words, /[ \t]+/)
      sub(/^0x/, "", words[2])
      target = hex(words[2])
      if (target <= address && bad++ < 10) print "backward jump in " name ": " $0
    }
    if (instruction ~ /^call/ && bad++ < 10) print "call in " name ": " $0
  }
  END {
    printf "%d transform functions checked, %d faults\n", functions, bad
    exit !(functions >= minimum && bad == 0)
  }'
