#!/usr/bin/env bash
# Fails on an include that points up the layers (platform <- terminal, platform <- screen <- ui <-
# bench <- control), on an include of the terminal backend from anywhere but itself and the
# program's main (which wires it), and on a layer above the text-screen library that includes the
# emulated PC beyond the small headers every layer may see. Usage: check-layers.sh [SOURCE_ROOT]
set -u
root=${1:-$(dirname "$0")/..}
cd "$root/src" || exit 2
layers=(platform terminal screen ui bench control)
shared=(platform/cell.h platform/median.h platform/outside_text.h platform/result.h platform/terminal_facts.h)  # the emulated PC's headers every layer may include
rank() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
is_shared() {
  local h
  for h in "${shared[@]}"; do [ "$h" = "$1" ] && return 0; done
  return 1
}
bad=0
for f in $(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort); do
  layer=${f%%/*}
  own=$(rank "$layer")
  [ "$own" -ge 0 ] || continue
  while IFS= read -r path; do
    inc=${path%%/*}
    dep=$(rank "$inc")
    [ "$dep" -ge 0 ] || continue
    if [ "$dep" -gt "$own" ]; then
      echo "$f includes $path: a layer may include only its own and lower layers"
      bad=1
    elif [ "$inc" = terminal ] && [ "$layer" != terminal ] && [ "$f" != control/main.cpp ]; then
      echo "$f includes $path: only the program's main wires the terminal backend"
      bad=1
    elif [ "$inc" = platform ] && [ "$own" -gt 2 ] && [ "$f" != control/main.cpp ] &&
      ! is_shared "$path"; then
      echo "$f includes $path: above the text-screen library only main wires the emulated PC"
      bad=1
    fi
  done < <(grep -oE '^#include "[a-z_]+/[a-z_0-9.]+"' "$f" | sed 's/#include "//; s/"$//' | sort -u)
done
[ "$bad" -eq 0 ] && echo "layers: every include points down"
exit "$bad"
