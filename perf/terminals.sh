#!/usr/bin/env bash
# Batch runs of kombalt in several terminals of this machine, 80 x 25, appended to one JSON Lines
# file: tmux (no X), and xterm, mlterm, urxvt and st under Xvfb with a CJK font.
# Usage: perf/terminals.sh KOMBALT OUT.jsonl [TERMINAL...]   (default: tmux xterm mlterm urxvt)
set -u
kombalt=$(realpath "$1") out=$(realpath -m "$2")
shift 2
terminals=${*:-tmux xterm mlterm urxvt}
work=$(mktemp -d)
trap '[ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null; tmux -L kombalt-terms kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
run="$kombalt --batch --json $out"

x_server() {
  [ -n "${DISPLAY_READY:-}" ] && return
  exec 3> "$work/display"
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp > /dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -1 "$work/display") DISPLAY_READY=1
}

for term in $terminals; do
  before=$(wc -l < "$out" 2>/dev/null || echo 0)
  case $term in
    tmux)
      tmux -L kombalt-terms -f /dev/null new-session -d -x 80 -y 25 "$run; touch $work/done"
      for _ in $(seq 600); do [ -e "$work/done" ] && break; sleep 0.2; done
      rm -f "$work/done"
      ;;
    xterm) x_server; LANG=C.UTF-8 timeout 180 xterm -geometry 80x25 -fa 'VL Gothic' -fs 12 -u8 -e "$run" ;;
    mlterm) x_server; LANG=C.UTF-8 timeout 180 mlterm -g 80x25 -e sh -c "$run" ;;
    urxvt) x_server; LANG=C.UTF-8 timeout 180 urxvt -geometry 80x25 -fn 'xft:VL Gothic:pixelsize=16' -e sh -c "$run" ;;
    st) x_server; LANG=C.UTF-8 timeout 180 st -g 80x25 -f 'VL Gothic:pixelsize=16' -e sh -c "$run" ;;
    *) echo "unknown terminal: $term" >&2; continue ;;
  esac
  after=$(wc -l < "$out" 2>/dev/null || echo 0)
  [ "$after" -gt "$before" ] && echo "$term: done" || echo "$term: no result" >&2
done
