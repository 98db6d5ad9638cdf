#!/usr/bin/env bash
# Sets what tmux reaches with kombalt (an unattended run, its JSON) beside a lean byte stream of
# the same screens written to the same tmux (kombalt_lean_stream): time and bytes of the Paging
# DIRECT run and of the full-screen BIOS scroll, as a ratio. Usage: perf/tmux-compare.sh BUILD [RUNS]
set -eu
build=$(realpath "$1") runs=${2:-3}
work=$(mktemp -d)
sock="kombalt-perf-$$"
t() { tmux -L "$sock" -f /dev/null "$@"; }
trap 't kill-server 2>/dev/null; rm -rf "$work"' EXIT
data="$build/src/KOMBALT.\$\$\$"
in_tmux() {  # COMMAND: runs it in a fresh 80 x 25 pane and waits for it to end
  t kill-server 2>/dev/null || true
  sleep 0.3
  rm -f "$work/done"
  t new-session -d -s p -x 80 -y 25 -c "$work" "$1; touch $work/done; sleep 600"
  for _ in $(seq 1200); do [ -e "$work/done" ] && break; sleep 0.1; done
}
for run in $(seq "$runs"); do
  rm -f "$work/k.jsonl"
  in_tmux "$build/src/kombalt --batch --json k.jsonl 2> /dev/null"
  in_tmux "$build/perf/kombalt_lean_stream '$data' 2> lean.txt"
  jq -r --rawfile lean "$work/lean.txt" '
    ($lean | split("\n") | map(select(length > 0) | [scan("[0-9.]+")])) as $l
    | (.parts.paging.direct) as $p | (.parts.full_scroll.bios) as $s
    | ($p.median_us / 1000) as $pk | ($l[0][2] | tonumber) as $pl
    | ($s.median_us / 1000) as $sk | ($l[1][2] | tonumber) as $sl
    | "Paging DIRECT, 600 screens:  kombalt \($pk) ms, \($p.bytes_per_run / 600 | floor) bytes a screen;"
      + "  lean \($pl) ms, \($l[0][1]) bytes;  ratio \(($pk / $pl * 100 | round) / 100)",
      "full scroll BIOS, 465 steps: kombalt \($sk) ms, \($s.bytes_per_run / 465 | floor) bytes a step;"
      + "  lean \($sl) ms, \($l[1][1]) bytes;  ratio \(($sk / $sl * 100 | round) / 100)"' "$work/k.jsonl"
done
