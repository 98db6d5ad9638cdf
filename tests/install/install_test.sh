#!/usr/bin/env bash
# Installs the build into a DESTDIR and runs the installed program through its link on PATH:
# --version names the installed test text as present, an unattended whole run in tmux reaches the
# final screen, the manual page renders cleanly, and uninstall removes every file its manifest
# lists, which is every file installed.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR
set -u
src=$1 build=$2
work=$(mktemp -d)
sock="kombalt-install-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
dest="$work/dest" prefix=/usr/local
DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" > "$work/install.log" || fail "install: $(cat "$work/install.log")"
root="$dest$prefix"
[ -L "$root/bin/kombalt" ] || fail "no link $prefix/bin/kombalt"
[ -x "$root/lib/kombalt/kombalt" ] || fail "no program in $prefix/lib/kombalt"
[ -f "$root/lib/kombalt/KOMBALT.\$\$\$" ] || fail "no test text beside the program"
[ -f "$root/share/man/man1/kombalt.1.gz" ] || fail "no manual page"
[ -f "$root/share/doc/kombalt/copyright" ] || fail "no copyright"
export PATH="$root/bin:$PATH"
version=$(kombalt --version)
grep -qxF "test text: $root/lib/kombalt/KOMBALT.\$\$\$ (present)" <<< "$version" || fail "--version: $version"
readme="$root/share/doc/kombalt/README.md"
[ -f "$readme" ] && [ -f "$root/share/doc/kombalt/docs/results-json.md" ] || fail "no README or record document"
# The README's links and pictures lead to files installed beside it.
for target in $(grep -oE '\]\((docs/[^)#]+)' "$readme" | sed 's/^](//' | sort -u); do
  [ -f "$root/share/doc/kombalt/$target" ] || fail "the installed README points at $target, not installed"
done
[ "$(kombalt --help | tail -1)" = "  $readme" ] || fail "kombalt --help points at $(kombalt --help | tail -1)"
for tool in kombalt-plot kombalt-survey kombalt-watch; do
  [ -x "$root/bin/$tool" ] || fail "no $tool beside the program"
  "$tool" --help | grep -q "^Usage: $tool" || fail "$tool --help"
  "$tool" --help | grep -qF "$readme" || fail "$tool --help does not point at the installed README"
done
for page in kombalt kombalt-plot kombalt-survey kombalt-watch; do
  # As man(1) renders it: UTF-8 input, a terminal device (the key has Japanese text).
  warnings=$(zcat "$root/share/man/man1/$page.1.gz" | groff -k -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "groff $page.1: $warnings"
done
# The options of --help and of the manual page are the same list.
help=$(kombalt --help | grep -oE -- '--[a-z]+' | sort -u)
page=$(zcat "$root/share/man/man1/kombalt.1.gz" | sed 's/\\-/-/g' | grep -oE -- '--[a-z]+' | sort -u)
[ "$help" = "$page" ] || fail "--help and the manual page differ: $(diff <(echo "$help") <(echo "$page"))"
# A whole unattended run from PATH, in another directory.
mkdir "$work/run"
tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -c "$work/run" \
  "PATH='$PATH' kombalt --batch --json out.jsonl; echo \$? > status; sleep 600"
for _ in $(seq 1800); do [ -s "$work/run/status" ] && break; sleep 0.1; done
[ "$(cat "$work/run/status" 2>/dev/null)" = 0 ] || fail "the installed run ended with $(cat "$work/run/status" 2>/dev/null)"
tmux -L "$sock" capture-pane -p | grep -qF "端末の測定、ありがとうございました" || fail "no final screen"
[ "$(wc -l < "$work/run/out.jsonl")" = 1 ] || fail "no results"
# The installed chart tool reads the installed program's results.
kombalt-plot "$work/run/out.jsonl" | grep -q "<svg" || fail "kombalt-plot on the installed run"
# A missing test text is named.
mv "$root/lib/kombalt/KOMBALT.\$\$\$" "$work/aside"
kombalt --version | grep -qF "(missing)" || fail "--version does not say the test text is missing"
mv "$work/aside" "$root/lib/kombalt/KOMBALT.\$\$\$"
[ -f "$root/share/kombalt/install_manifest.txt" ] || fail "no install manifest"
"$src/scripts/uninstall.sh" "$dest" "$prefix" > /dev/null
left=$(find "$dest" -type f -o -type l)
[ -z "$left" ] || fail "left after uninstall: $left"
# Nothing installed: uninstall says so and fails.
if "$src/scripts/uninstall.sh" "$dest" "$prefix" 2> "$work/again"; then fail "uninstall of nothing succeeded"; fi
grep -qF "install_manifest.txt" "$work/again" || fail "uninstall of nothing: $(cat "$work/again")"
# `make install` with nothing built builds nothing and installs nothing: it says to run make.
if make -s -C "$src" install BUILD="$work/unbuilt" DESTDIR="$work/dest2" > "$work/make.log" 2>&1; then
  fail "make install without a build succeeded"
fi
grep -qF "run 'make' first" "$work/make.log" || fail "make install: $(cat "$work/make.log")"
[ -e "$work/unbuilt" ] || [ -e "$work/dest2" ] && fail "make install without a build made something"
echo "PASS: installed, run through the link, removed"
