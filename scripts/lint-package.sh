#!/usr/bin/env bash
# lintian on the package: no error and no warning. The maintainer address is a placeholder until
# the project has a real one, so the two tags about it are left out.
# Usage: scripts/lint-package.sh PACKAGE.deb
set -eu
[ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: $0 PACKAGE.deb" >&2; exit 2; }
command -v lintian >/dev/null || { echo "lintian is missing: sudo apt-get install -y lintian" >&2; exit 1; }
# lintian warns when run as root; its checks are the same.
lintian --fail-on error,warning --suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog \
  "$1" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true
exit "${PIPESTATUS[0]}"
