#!/usr/bin/env bash
# How far two batch runs in the same terminal differ: runs kombalt twice in each terminal (with
# the given --repeat) and prints, for every rate of the box and every part, the difference of
# the two runs over their mean. Usage: perf/batch-spread.sh KOMBALT [REPEAT] [TERMINAL...]
set -eu
here=$(dirname "$0")
kombalt=$1 repeat=${2:-1}
shift $(($# >= 2 ? 2 : 1))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\nexec %q --repeat %s "$@"\n' "$(realpath "$kombalt")" "$repeat" > "$work/kombalt"
chmod +x "$work/kombalt"
for term in ${*:-tmux xterm}; do
  "$here/terminals.sh" "$work/kombalt" "$work/$term.jsonl" "$term" "$term" > /dev/null
  jq -s -r --arg term "$term" --arg repeat "$repeat" '
    def diff(a; b): if (a + b) == 0 then 0 else ((a - b) / ((a + b) / 2) * 100) end;
    def pct(x): (x * 10 | round / 10 | tostring) + " %";
    [.[0], .[1]] as [$a, $b]
    | "\($term), --repeat \($repeat):",
      (["direct", "bios"][] as $m
        | "  box \($m): chars/s \(pct(diff($a.result[$m].characters_per_second; $b.result[$m].characters_per_second)))"
          + ", lines/s \(pct(diff($a.result[$m].lines_per_second; $b.result[$m].lines_per_second)))"),
      ($a.parts | keys_unsorted[] as $p
        | "  \($p): direct \(pct(diff($a.parts[$p].direct.lines_per_second; $b.parts[$p].direct.lines_per_second)))"
          + ", bios \(pct(diff($a.parts[$p].bios.lines_per_second; $b.parts[$p].bios.lines_per_second)))")
  ' "$work/$term.jsonl"
done
