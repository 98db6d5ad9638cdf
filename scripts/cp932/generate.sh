#!/usr/bin/env bash
# Regenerates src/platform/cp932_table.cpp from glibc's iconv "CP932" (run once; the result is
# committed, so the program needs no converter modules at run time).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O1 -o "$tmp/gen" "$here/gen_cp932_table.cpp"
"$tmp/gen" > "$tmp/table.cpp"
mv "$tmp/table.cpp" "$here/../../src/platform/cp932_table.cpp"
