#!/usr/bin/env bash
# The Debian package of a Release build passes lintian (no error, no warning but the placeholder
# maintainer address, which plain lintian reports as the README says): the binary stripped, the manual pages and changelog compressed, the
# copyright and the dependencies of kombalt-plot and kombalt-survey in place. Skipped where
# lintian is not installed.
# Usage: package_test.sh SOURCE_DIR
set -u
src=$1
command -v lintian >/dev/null || { echo "SKIP: lintian is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DKOMBALT_TESTS=OFF > "$work/log" 2>&1 &&
  cmake --build "$work/build" -j "$(nproc)" --target kombalt kombalt-watch compressed_docs >> "$work/log" 2>&1 &&
  (cd "$work/build" && cpack -G DEB >> "$work/log" 2>&1) || fail "package: $(tail -20 "$work/log")"
deb=$(ls "$work"/build/kombalt_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
grep -qw "python3" <<< "$depends" || fail "Depends: $depends"
! grep -qE "gnuplot|jq" <<< "$depends" || fail "Depends on what the tools no longer use: $depends"
contents=$(dpkg-deb -c "$deb")
for f in usr/bin/kombalt-plot usr/bin/kombalt-survey usr/share/man/man1/kombalt-plot.1.gz \
  usr/share/man/man1/kombalt-survey.1.gz usr/share/doc/kombalt/copyright \
  usr/share/doc/kombalt/README.md usr/share/doc/kombalt/docs/results-json.md \
  usr/share/doc/kombalt/docs/survey.svg \
  usr/share/kombalt/python/kombalt_tools/records.py; do
  grep -qF "./$f" <<< "$contents" || fail "no $f in the package"
done
"$src/scripts/lint-package.sh" "$deb" || fail "lintian"
# Plain lintian says what the README says: the placeholder address, once in the control file's
# Maintainer and once for each version of the changelog, and nothing else.
plain=$(lintian "$deb" 2>&1 | grep -v '^running with root privileges is not recommended!$')
versions=$(grep -c '^kombalt (' "$src/packaging/changelog")
[ "$(grep -c '^E: kombalt: bogus-mail-host Maintainer kombalt@localhost$' <<< "$plain")" = 1 ] &&
  [ "$(grep -c '^E: kombalt: bogus-mail-host-in-debian-changelog kombalt@localhost (for version ' <<< "$plain")" = "$versions" ] &&
  [ "$(wc -l <<< "$plain")" = $((versions + 1)) ] || fail "plain lintian says: $plain"
grep -qF "one \`bogus-mail-host-in-debian-changelog\` for each of the changelog's versions" "$src/README.md" ||
  fail "the README does not say what lintian says"
echo "PASS: the package is lintian clean"
