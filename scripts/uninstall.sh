#!/usr/bin/env bash
# Removes what `make install` put in place, as the install manifest it left lists it.
# Usage: uninstall.sh DESTDIR PREFIX
set -eu
root="${1:-}${2:-/usr/local}"
manifest="$root/share/kombalt/install_manifest.txt"
if [ ! -f "$manifest" ]; then
  echo "uninstall.sh: no $manifest: kombalt was not installed under $root by make install" >&2
  exit 1
fi
while IFS= read -r file; do
  case "$file" in "" | /* | *..*) continue ;; esac  # only paths below the prefix
  rm -f "$root/$file"
done < "$manifest"
rmdir "$root/lib/kombalt" "$root/share/kombalt/python/kombalt_tools" "$root/share/kombalt/python" \
  "$root/share/kombalt" "$root/share/doc/kombalt/docs" "$root/share/doc/kombalt" 2>/dev/null || true
echo "removed kombalt from $root"
