#!/usr/bin/env bash
# Sets two builds' program ceilings side by side: kombalt_whole_run of each, run alternately, and
# the median of each renderer rate (null sink) over the runs, with the ratio of the second build
# to the first. Usage: perf/compare-whole-run.sh OLD_BUILD NEW_BUILD [RUNS]
set -eu
old=$1 new=$2 runs=${3:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rates() {  # BUILD: the four renderer rates of one whole run, on one line
  "$1/perf/kombalt_whole_run" "$1/src/KOMBALT.\$\$\$" |
    awk '/renderer, null sink/ {r = 1} r && /chars\/s/ {c1 = $(NF - 2); c2 = $NF}
         r && /lines\/s/ {print c1, c2, $(NF - 2), $NF; exit}'
}
for _ in $(seq "$runs"); do
  rates "$old" >> "$work/old"
  rates "$new" >> "$work/new"
done
median() {  # FILE COLUMN
  sort -n -k"$2" "$1" | awk -v k="$2" '{v[NR] = $k} END {print v[int((NR + 1) / 2)]}'
}
printf '%-22s %14s %14s %7s\n' rate old new ratio
i=1
for name in "chars/s DIRECT" "chars/s BIOS" "lines/s DIRECT" "lines/s BIOS"; do
  o=$(median "$work/old" $i) n=$(median "$work/new" $i)
  printf '%-22s %14s %14s %7.2f\n' "$name" "$o" "$n" "$(echo "$n / $o" | bc -l)"
  i=$((i + 1))
done
