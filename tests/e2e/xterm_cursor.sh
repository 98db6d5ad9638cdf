#!/usr/bin/env bash
# A whole unattended run in a real xterm under Xvfb leaves the cursor in the style xterm had: its
# answer to DECRQSS of DECSCUSR is the same before and after, for xterm's own steady block and for
# a blinking underline set before the run.
# Usage: xterm_cursor.sh KOMBALT. Exits 77 (skipped) only where no X server can start.
set -u
kombalt=$1
work=$(mktemp -d)
cleanup() { [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
. "$(dirname "$0")/xvfb.sh"

# Inside xterm: the style asked before and after the run, the run's exit status.
cat > "$work/inside.sh" <<'SCRIPT'
ask() {  # the answer's text between DCS and ST, e.g. 1$r2 q
  stty raw -echo min 0 time 20
  printf '\033P$q q\033\\'
  IFS= read -r -d '\' answer
  stty sane
  printf '%s\n' "${answer#*P}" | tr -d '\033' > "$1"
}
cd "$1"
[ -n "$3" ] && printf '\033[%s q' "$3"
ask before
"$2" --batch > /dev/null 2> stderr
echo $? > status
ask after
SCRIPT

bad=0
for style in "" 3; do
  name=${style:-"xterm's own"}
  rm -f "$work"/{before,after,status}
  LANG=C.UTF-8 LC_ALL=C.UTF-8 timeout 120 xterm -geometry 80x25 -u8 \
    -e bash "$work/inside.sh" "$work" "$kombalt" "$style"
  if [ "$(cat "$work/status" 2>/dev/null)" != 0 ]; then
    echo "FAIL (style $name): the run did not finish: $(cat "$work/stderr" 2>/dev/null)"
    bad=1
  elif [ ! -s "$work/before" ] || ! cmp -s "$work/before" "$work/after"; then
    echo "FAIL (style $name): xterm answered '$(cat "$work/before")' before, '$(cat "$work/after")' after"
    bad=1
  else
    echo "style $name: '$(cat "$work/before")' before and after"
  fi
done
[ "$bad" -eq 0 ] && echo "PASS: the cursor style is put back"
exit "$bad"
