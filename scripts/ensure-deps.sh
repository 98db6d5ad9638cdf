#!/usr/bin/env bash
# Installs the Debian packages a make target needs, or says exactly how to.
# Usage: ensure-deps.sh run|test|perf|fuzz|format|package|survey
set -eu

build="cmake g++ make libc6-dev nlohmann-json3-dev pkg-config libxcb1-dev libxcb-damage0-dev libxcb-xfixes0-dev libxcb-shm0-dev libxcb-sync-dev"
fuzz="clang libclang-rt-dev"
case "${1:-run}" in
  run) packages="$build" ;;
  test) packages="$build $fuzz pkg-config googletest libgtest-dev libvterm-dev tmux xterm xvfb groff-base python3 librsvg2-bin strace util-linux" ;;
  survey) packages="$build python3 librsvg2-bin" ;;
  perf) packages="$build libbenchmark-dev python3 util-linux" ;;
  fuzz) packages="cmake make $fuzz" ;;
  format) packages="clang-format" ;;
  package) packages="$build dpkg-dev file lintian" ;;
  *) echo "usage: $0 run|test|perf|fuzz|format|package|survey" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "note: not a Debian system; make sure these are installed: $packages" >&2
  exit 0
fi

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq $missing
else
  echo "Missing packages:$missing" >&2
  echo "Install them with:  sudo apt-get install -y$missing" >&2
  exit 1
fi
