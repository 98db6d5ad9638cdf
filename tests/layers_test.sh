#!/usr/bin/env bash
# The layer check itself: on a copy of the sources it passes, and each include that breaks a
# layer (the emulated PC into the terminal backend, the text-screen library into the terminal
# backend, a layer above it into the emulated PC) makes it fail naming the file.
# Usage: layers_test.sh SOURCE_ROOT
set -u
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
plant() {  # FILE INCLUDE: a fresh copy with one include added; the check must name FILE
  rm -rf "$work/src" && cp -r "$root/src" "$work/src"
  [ -z "$1" ] || echo "#include \"$2\"" >> "$work/src/$1"
  out=$("$root/scripts/check-layers.sh" "$work" 2>&1)
  status=$?
  if [ -z "$1" ]; then
    [ "$status" -eq 0 ] || { echo "clean sources refused: $out"; fail=1; }
  elif [ "$status" -eq 0 ] || ! grep -q "^$1 includes $2" <<< "$out"; then
    echo "$1 including $2 not caught (status $status): $out"
    fail=1
  fi
}
plant "" ""
plant platform/video.cpp terminal/picture.h
plant platform/machine.h terminal/terminal_display.h
plant screen/dos.cpp terminal/glyphs.h
plant bench/driver.cpp terminal/terminal_run.h
plant control/program.cpp terminal/terminal_run.h
plant ui/menu.cpp platform/video.h
plant screen/dos.cpp ui/menu.h
[ "$fail" -eq 0 ] && echo "layers: every planted include caught"
exit "$fail"
