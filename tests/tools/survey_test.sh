#!/usr/bin/env bash
# kombalt-survey under Xvfb with xterm and tmux inside xterm: two rounds give one labelled JSON
# line a terminal and round at the size asked for, the ranking table and a chart; without a
# display it says so.
# Usage: survey_test.sh SCRIPTS_DIR KOMBALT
set -u
scripts=$1 program=$2
work=$(mktemp -d)
trap 'kill "${xvfb:-}" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$scripts/kombalt-survey" --program "$program" 2>&1)
[ $? -eq 1 ] || fail "no display: status not 1"
grep -q "no display" <<<"$out" || fail "no display: $out"
out=$("$scripts/kombalt-survey" --rounds 0 2>&1)
[ $? -eq 2 ] && grep -q "'0' is not a number" <<<"$out" || fail "--rounds 0: $out"

. "$(dirname "$0")/../e2e/xvfb.sh"
"$scripts/kombalt-survey" --program "$program" --only "xterm,tmux in xterm" --rounds 2 \
  --repeat 2 --timeout 200 --out "$work/out" >"$work/log" 2>&1 || { cat "$work/log"; fail "survey status"; }
cat "$work/log"
lines=$(jq -r '[.label, .terminal.columns, .terminal.rows, .repeat, .survey_round] | @tsv' "$work/out/survey.jsonl" | sort)
expected=$(printf '%s\t80\t25\t2\t%s\n' "tmux in xterm" 1 "tmux in xterm" 2 xterm 1 xterm 2)
[ "$lines" = "$expected" ] || fail "the runs: $lines"
grep -q '^| 1 | ' "$work/out/survey.md" && grep -q '^| 2 | ' "$work/out/survey.md" || fail "no ranking"
grep -q '^| xterm 20' "$work/out/survey.md" || fail "no rate table"
[ "$(grep -c '<polygon' "$work/out/survey.svg")" -ge 16 ] || fail "the chart lacks bars"
# The ranking again from the runs alone, with no display and nothing run.
env -u DISPLAY "$scripts/kombalt-survey" --from "$work/out/survey.jsonl" --out "$work/again" > /dev/null 2>&1 ||
  fail "--from"
cmp -s "$work/out/survey.md" "$work/again/survey.md" || fail "--from gives another table: $(diff "$work/out/survey.md" "$work/again/survey.md")"
echo "PASS"
