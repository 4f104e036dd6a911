#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from a build and checks what a user's apt sees of it: what it
# depends on, the copyright file that Debian asks every package to carry, and, where lintian is
# installed, that lintian finds nothing in it: no error, no warning, nothing pedantic.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
package=$(ls "$work"/bitremap_*.deb)

status=0
# Without a Liberation face the hint has to be set smaller, so the package brings one.
depends=$(dpkg-deb -f "$package" Depends)
for wanted in libqt6svg6 fonts-liberation2; do
    [[ ", $depends," == *", $wanted,"* ]] || { echo "Depends lacks $wanted: $depends"; status=1; }
done

dpkg-deb -x "$package" "$work/root"
for file in usr/bin/bitremap-convert usr/share/man/man1/bitremap-convert.1.gz; do
    [[ -f "$work/root/$file" ]] || { echo "the package lacks /$file"; status=1; }
done
copyright="$work/root/usr/share/doc/bitremap/copyright"
if [[ ! -f $copyright ]]; then
    echo "no /usr/share/doc/bitremap/copyright"
    status=1
else
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        "$copyright" || { echo "copyright is not in Debian's format"; status=1; }
    grep -qx 'License: Expat' "$copyright" || { echo "copyright names no Expat licence"; status=1; }
    # The licence's text is LICENSE's, from the grant on, each line indented and "." for a gap.
    expected=$(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" |
        sed -e 's/^$/./' -e 's/^/ /')
    got=$(sed -n '/^ Permission is hereby granted/,$p' "$copyright")
    [[ $got == "$expected" ]] || { echo "copyright's licence text differs from LICENSE"; status=1; }
fi
if command -v lintian >/dev/null; then
    # lintian warns on stderr that root should not run it, which is no finding.
    if ! findings=$(lintian --pedantic --fail-on error,warning,pedantic \
        "$package" 2>"$work/lintian.log") || [[ -n $findings ]]; then
        echo "lintian: ${findings:-$(cat "$work/lintian.log")}"
        status=1
    fi
fi
[[ $status -eq 0 ]] && echo "package test passed"
exit $status
