#!/usr/bin/env bash
# The Debian package end to end, as root: build it, list it, install it, run a whole unattended
# run from PATH in tmux, remove it and check that nothing is left. Usage: scripts/check-package.sh
set -eu
cd "$(dirname "$0")/.."
[ "$(id -u)" = 0 ] || { echo "run as root: it installs and removes the package" >&2; exit 1; }
make package
deb=$(ls build/kombalt_*.deb | head -1)
dpkg-deb --contents "$deb"
dpkg -i "$deb"
kombalt --version
work=$(mktemp -d)
trap 'tmux -L kombalt-deb kill-server 2>/dev/null; rm -rf "$work"' EXIT
tmux -L kombalt-deb -f /dev/null new-session -d -x 80 -y 25 -c "$work" \
  "kombalt --batch --json out.jsonl; echo \$? > status; sleep 600"
for _ in $(seq 1200); do [ -s "$work/status" ] && break; sleep 0.1; done
echo "status $(cat "$work/status"), $(wc -l < "$work/out.jsonl") JSON line"
files=$(dpkg -L kombalt | grep -v '/$' || true)
dpkg -r kombalt
for f in $files; do
  if [ -L "$f" ] || [ -f "$f" ]; then echo "left after dpkg -r: $f"; exit 1; fi
done
echo "package built, installed, run and removed"
