#!/usr/bin/env bash
# A real xterm as a second oracle beside libvterm, for what libvterm does differently (left/right
# margins): xterm_check draws in an xterm under Xvfb, xterm prints its screen to a file at every
# CSI i, and each print must equal what the VRAM held then.
# Usage: xterm_rig.sh XTERM_CHECK. Exits 77 (skipped) only where no X server can start.
set -u
check=$1
work=$(mktemp -d)
cleanup() { [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null; if [ -n "${KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi; }
trap cleanup EXIT
. "$(dirname "$0")/xvfb.sh"

LANG=C.UTF-8 LC_ALL=C.UTF-8 timeout 60 xterm -geometry 80x24 -u8 \
  -xrm "XTerm*printerCommand: cat >> $work/dump" -xrm 'XTerm*printAttributes: 0' \
  -xrm 'XTerm*printerExtent: true' \
  -e "$check" "$work"
[ "$(cat "$work/status" 2>/dev/null)" = 0 ] || { echo "FAIL: xterm_check did not finish"; exit 1; }

n=0 bad=0
for expected in $(ls "$work"/*.expected | sort -t/ -k2 -n); do
  n=$((n + 1))
  # xterm prints blank cells that were written; the VRAM pictures drop trailing blanks.
  sed -n "$(((n - 1) * 24 + 1)),$((n * 24))p" "$work/dump" | sed 's/ *$//' > "$work/shown-$n"
  if ! cmp -s "$expected" "$work/shown-$n"; then
    echo "FAIL: $(basename "$expected" .expected): xterm shows something else than the VRAM"
    diff "$expected" "$work/shown-$n" | head -20
    bad=1
  fi
done
[ "$n" -gt 0 ] || { echo "FAIL: no screen was compared"; exit 1; }
[ "$bad" -eq 0 ] && echo "PASS: $n screens, xterm shows what the VRAM holds"
exit "$bad"
