#!/usr/bin/env bash
# Outside bytes (arguments, paths) reach standard error only as valid UTF-8 without control
# characters: an option's value, an unknown option, the JSON file's path, the method argument.
# Usage: stderr_test.sh KOMBALT
set -u
program=$1
fail() { echo "FAIL: $*"; exit 1; }
# What a message may hold: printable text and its line feeds; no other C0 byte, DEL or C1.
clean() { ! LC_ALL=C grep -q -e $'[\x01-\x09\x0b-\x1f\x7f]' -e $'\xc2[\x80-\x9f]' "$1"; }
err=$(mktemp)
trap 'rm -f "$err"' EXIT
hostile=$'\e]0;T\a\e[31m'
for args in "--repeat=$hostile" "--$hostile" "--json=/no/such/$hostile/x.jsonl"; do
  "$program" "$args" </dev/null >/dev/null 2>"$err"
  status=$?
  [ $status -ne 0 ] || fail "$args: status 0"
  clean "$err" || fail "$args: raw bytes on standard error: $(od -c "$err" | head -3)"
  grep -q $'\xef\xbf\xbd' "$err" || fail "$args: the bytes were not replaced: $(cat "$err")"
done
echo PASS
