#!/usr/bin/env bash
# Removes what `make install` put in place. Usage: uninstall.sh DESTDIR PREFIX
set -eu
root="${1:-}${2:-/usr/local}"
rm -f "$root/bin/kombalt" "$root/lib/kombalt/kombalt" "$root/lib/kombalt/KOMBALT.\$\$\$" \
  "$root/share/man/man1/kombalt.1"
rmdir "$root/lib/kombalt" 2>/dev/null || true
echo "removed kombalt from $root"
