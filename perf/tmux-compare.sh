#!/usr/bin/env bash
# Sets what tmux reaches with kombalt beside a lean byte stream of the same screens written to
# the same tmux (kombalt_lean_stream). Usage: perf/tmux-compare.sh BUILD_DIR [RUNS]
set -eu
build=$1 runs=${2:-3}
work=$(mktemp -d)
sock="kombalt-perf-$$"
t() { tmux -L "$sock" -f /dev/null "$@"; }
trap 't kill-server 2>/dev/null; rm -rf "$work"' EXIT
data="$build/src/KOMBALT.\$\$\$"

screen() { t capture-pane -p -t p; }
wait_for() {
  for _ in $(seq 600); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done
  echo "never saw: $1" >&2; screen >&2; exit 1
}

for run in $(seq "$runs"); do
  t kill-server 2>/dev/null || true; sleep 0.3
  t new-session -d -s p -x 80 -y 25 "$build/src/kombalt; sleep 600"
  wait_for "OK? YES NO"
  t send-keys -t p Enter
  wait_for "その他のキーで終了"
  chars=$(screen | grep -oE '[0-9]+字/秒' | sed 's|字/秒||' | head -2 | tr '\n' ' ')
  lines=$(screen | grep -oE '[0-9]+行/秒' | sed 's|行/秒||' | head -2 | tr '\n' ' ')
  t send-keys -t p x
  echo "kombalt  run $run: chars/s DIRECT BIOS = $chars  lines/s DIRECT BIOS = $lines"
  t kill-server 2>/dev/null || true; sleep 0.3
  t new-session -d -s p -x 80 -y 25 "$build/perf/kombalt_lean_stream '$data' 2> $work/lean; sleep 600"
  for _ in $(seq 600); do [ "$(wc -l < "$work/lean" 2>/dev/null || echo 0)" -ge 2 ] && break; sleep 0.1; done
  sed "s/^/lean     run $run: /" "$work/lean"
done
