#!/usr/bin/env bash
# Builds every libFuzzer target with clang in its own build tree and runs each for a few
# seconds, so none can stop compiling or crash unnoticed.
# Usage: fuzz-smoke.sh SOURCE_DIR BUILD_DIR SECONDS
set -eu
src=$1 build=$2 seconds=$3
command -v clang++ >/dev/null || { echo "clang++ is missing: sudo apt-get install -y clang libclang-rt-dev"; exit 1; }
cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOMBALT_TESTS=OFF -DKOMBALT_FUZZ=ON > "$build.log" 2>&1 || { cat "$build.log"; exit 1; }
targets=$(sed -n 's/^kombalt_fuzz_target(\([a-z_]*\) .*/\1/p' "$src/tests/fuzz/CMakeLists.txt")
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets >> "$build.log" 2>&1 || { tail -30 "$build.log"; exit 1; }
cd "$build"
for t in $targets; do
  echo "== $t, $seconds s"
  if ! "tests/fuzz/$t" -max_total_time="$seconds" > "$t.log" 2>&1; then
    tail -40 "$t.log"
    echo "$t failed (crash input in $build)"
    exit 1
  fi
  grep -E "DONE" "$t.log"
done
