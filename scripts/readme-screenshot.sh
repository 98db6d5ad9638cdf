#!/usr/bin/env bash
# Takes the README's picture: a whole run of kombalt in a real xterm (VL Gothic, 80 x 25) under
# Xvfb, the result box captured as PNG. Needs xvfb, xterm, xdotool, imagemagick, fonts-vlgothic.
# Usage: scripts/readme-screenshot.sh KOMBALT OUTPUT.png
set -eu
kombalt=$(realpath "$1") out=$(realpath -m "$2")
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=:$(head -1 "$work/display")
cd "$work"
LANG=C.UTF-8 xterm -geometry 80x25 -fa 'VL Gothic' -fs 13 -bg black -fg grey80 -u8 -title kombalt \
  -xrm 'XTerm*allowSendEvents: true' \
  -e "$kombalt" &
sleep 2
window=$(xdotool search --name kombalt | head -1)

xdotool key --window "$window" Return
sleep "${RUN_SECONDS:-40}"
import -window "$window" "$out"
xdotool key --window "$window" x
sleep 1
echo "$out"
