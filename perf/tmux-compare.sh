#!/usr/bin/env bash
# Sets what tmux reaches with kombalt (an unattended run, its JSON) beside the lean stream of the
# same screens written to the same tmux (kombalt_lean_stream), for every timed part and method:
# time (medians of the repetitions) as a ratio, its spread over the rounds, and bytes and writes a
# run beside the lean stream's. Usage: perf/tmux-compare.sh BUILD [ROUNDS] [REPEAT]
set -eu
build=$(realpath "$1") rounds=${2:-3} repeat=${3:-3}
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
: > "$work/rounds"
for round in $(seq "$rounds"); do
  rm -f "$work/k.jsonl"
  in_tmux "$build/src/kombalt --batch --repeat $repeat --json k.jsonl 2> /dev/null"
  in_tmux "$build/perf/kombalt_lean_stream '$data' $repeat 2> lean.jsonl"
  # One line a part and method: kombalt's median, bytes and writes a run; the lean stream's.
  jq -c --slurpfile lean "$work/lean.jsonl" --arg round "$round" '
    def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                       else (.[length / 2 - 1] + .[length / 2]) / 2 end;
    . as $k | $lean[] | (.part | split(" ")) as [$p, $m] | $k.parts[$p][$m] as $f
    | {round: $round, part: .part, kombalt: ($f.samples_us | median), lean: (.samples_us | median),
       bytes: $f.bytes_per_run, lean_bytes: .bytes, writes: $f.writes_per_run, steps: .steps}' \
    "$work/k.jsonl" >> "$work/rounds"
done
printf '%-28s %9s %9s %7s %15s %9s %9s %7s %7s\n' "part" "kombalt" "lean" "ratio" "spread" \
  "bytes" "lean" "writes" "steps"
jq -s -r '
  def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                     else (.[length / 2 - 1] + .[length / 2]) / 2 end;
  def r2: . * 100 | round / 100;
  group_by(.part)[] | . as $g | (map(.kombalt / .lean)) as $ratios
  | [$g[0].part, (map(.kombalt) | median / 1000 | r2 | tostring) + " ms",
     (map(.lean) | median / 1000 | r2 | tostring) + " ms", ($ratios | median | r2 | tostring),
     (($ratios | min | r2 | tostring) + " to " + ($ratios | max | r2 | tostring)),
     ($g[0].bytes | tostring), ($g[0].lean_bytes | tostring), ($g[0].writes | tostring),
     ($g[0].steps | tostring)]
  | "\(.[0])\t\(.[1])\t\(.[2])\t\(.[3])\t\(.[4])\t\(.[5])\t\(.[6])\t\(.[7])\t\(.[8])"' "$work/rounds" |
  awk -F'\t' '{printf "%-28s %9s %9s %7s %15s %9s %9s %7s %7s\n", $1, $2, $3, $4, $5, $6, $7, $8, $9}'
