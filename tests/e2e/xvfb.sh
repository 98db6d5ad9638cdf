# Sourced by the X rigs: starts Xvfb on a free display and exports DISPLAY; exits 77 (skipped)
# only where no X server can start. Needs $work; kills the server when the script ends.
for tool in Xvfb xterm; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (apt-get install xvfb xterm)"; exit 1; }
done
exec 3> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
[ -s "$work/displayfd" ] || { echo "SKIP: no X server could start here"; cat "$work/xvfb.log"; exit 77; }
export DISPLAY=:$(head -1 "$work/displayfd")
