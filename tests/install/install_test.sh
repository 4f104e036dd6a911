#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix, checks what lands there, validates the desktop
# data, and builds and runs a separate project against the installed CMake package.
# Usage: install_test.sh BUILD_DIR CXX_COMPILER
set -euo pipefail
build=$1
cxx=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
for file in \
    bin/bitremap \
    bin/bitremap-convert \
    share/man/man1/bitremap-convert.1.gz \
    share/applications/bitremap.desktop \
    share/icons/hicolor/scalable/apps/bitremap.svg \
    share/metainfo/bitremap.metainfo.xml \
    share/doc/bitremap/copyright \
    share/doc/bitremap/changelog.gz \
    share/man/man1/bitremap.1.gz \
    include/bitremap/conversion/conversion.h \
    include/bitremap/conversion/reference.h \
    include/bitremap/conversion/utf8.h \
    include/bitremap/conversion/shown_text.h \
    include/bitremap/c_source/c_source.h \
    include/bitremap/c_source/integer_literal.h \
    include/bitremap/settings/settings.h \
    lib/cmake/bitremap/bitremapConfig.cmake \
    lib/cmake/bitremap/bitremapConfigVersion.cmake; do
    if [[ ! -f "$prefix/$file" ]]; then
        echo "not installed: $file"
        status=1
    fi
done
# A library's internal headers stay in the source tree: nothing else may include them.
internal=$(find "$prefix/include" -path '*/internal/*')
[[ -z $internal ]] || { echo "internal headers installed: $internal"; status=1; }
[[ -x "$prefix/bin/bitremap" ]] || { echo "bin/bitremap is not executable"; status=1; }
# Debian wants its pages compressed with neither a name nor a time stamp inside.
# The header's first eight bytes then hold no flag (for a name) and a time of 0.
for page in "$prefix"/share/man/man*/*.gz; do
    [[ $(od -An -tx1 -N8 "$page" | tr -d ' ') == 1f8b080000000000 ]] ||
        { echo "$page is not compressed with gzip -n"; status=1; }
done
[[ $("$prefix/bin/bitremap-convert" --version) == "bitremap-convert 1.0.0.0" ]] ||
    { echo "bin/bitremap-convert does not run"; status=1; }
if grep -q '^Path=' "$prefix/share/applications/bitremap.desktop"; then
    echo "the desktop entry sets a working directory; savc must live in the user's home"
    status=1
fi
# Hints count too: a second main category, for one, earns a hint.
hints=$(desktop-file-validate "$prefix/share/applications/bitremap.desktop" 2>&1) || status=1
[[ -z $hints ]] || { echo "$hints"; status=1; }
appstreamcli validate --no-net "$prefix/share/metainfo/bitremap.metainfo.xml" >/dev/null \
    || { appstreamcli validate --no-net "$prefix/share/metainfo/bitremap.metainfo.xml"; status=1; }

cmake -S "$here/consumer" -B "$work/consumer" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
mkdir "$work/run"
output=$("$work/consumer/consumer" "$work/run")
expected=$'0x80, 0x2A, 0xC0, \n0x3E, '
if [[ "$output" != "$expected" ]]; then
    echo "consumer printed '$output', expected '$expected'"
    status=1
fi
# The README's build example, with the installed bitremap-convert.
cmake -S "$here/font_build" -B "$work/font_build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PROGRAM_PATH="$prefix/bin" >/dev/null
cmake --build "$work/font_build" >/dev/null || status=1
glyphs=$("$work/font_build/glyphs")
expected_glyphs="0x7C 0x8A 0x92 0xA2 0x7C 0x00 0x42 0xFE 0x02 0x00 "
if [[ "$glyphs" != "$expected_glyphs" ]]; then
    echo "the converted font holds '$glyphs', expected '$expected_glyphs'"
    status=1
fi
[[ $status -eq 0 ]] && echo "install test passed"
exit $status
