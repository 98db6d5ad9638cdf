#!/usr/bin/env bash
# Fails on an include that points up the layers (platform <- screen <- ui <- bench <- control), or
# on a layer above the text-screen library that includes the platform (the program's main, which
# wires the terminal backend, aside). Usage: check-layers.sh [SOURCE_ROOT]
set -u
root=${1:-$(dirname "$0")/..}
cd "$root/src" || exit 2
layers=(platform screen ui bench control)
rank() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
bad=0
for f in $(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort); do
  own=$(rank "${f%%/*}")
  [ "$own" -ge 0 ] || continue
  while IFS= read -r inc; do
    dep=$(rank "$inc")
    [ "$dep" -ge 0 ] || continue
    if [ "$dep" -gt "$own" ]; then
      echo "$f includes $inc/: a layer may include only its own and lower layers"
      bad=1
    elif [ "$inc" = platform ] && [ "$own" -gt 1 ] && [ "$f" != control/main.cpp ]; then
      echo "$f includes platform/: above the text-screen library only main wires the platform"
      bad=1
    fi
  done < <(grep -oE '^#include "[a-z_]+/' "$f" | sed 's/#include "//; s|/||' | sort -u)
done
[ "$bad" -eq 0 ] && echo "layers: every include points down"
exit "$bad"
