#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bitremap-convert as a script or a build runs it: its output, its errors with their exit status,
# and what it leaves of OUT when it fails.
# Usage: convert_tool_test.sh BITREMAP_CONVERT FIXTURES_DIR
set -uo pipefail
program=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

reversed=0,1,2,3,4,5,6,7:7,6,5,4,3,2,1,0
failures=0
checks=0

# check NAME EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_STDERR -- COMMAND...
# Runs COMMAND with the standard input of the file "stdin" when there is one.
check() {
    local name=$1 status=$2 out=$3 err=$4
    shift 5
    local input=/dev/null
    [[ -f stdin ]] && input=stdin
    "$@" <"$input" >actual.out 2>actual.err
    local got=$?
    checks=$((checks + 1))
    if [[ $got != "$status" ]] || ! cmp -s actual.out <(printf '%s' "$out") ||
        ! cmp -s actual.err <(printf '%s' "$err"); then
        failures=$((failures + 1))
        echo "FAILED: $name (status $got, expected $status)"
        echo "--- stdout:"; cat -A actual.out; echo "--- expected:"; printf '%s' "$out" | cat -A
        echo "--- stderr:"; cat -A actual.err; echo "--- expected:"; printf '%s' "$err" | cat -A
    fi
    rm -f stdin
}

# same NAME FILE EXPECTED_FILE: the two files hold the same bytes.
same() {
    checks=$((checks + 1))
    if ! cmp -s "$2" "$3"; then
        failures=$((failures + 1))
        echo "FAILED: $1: $2 differs from $3"
        diff <(cat -A "$3") <(cat -A "$2") | head -20
    fi
}

# --- The default mode: each line as the window's "ok" converts it ------------------------------

printf '0x01, 0x54 0x3\n' >stdin
check "the example line" 0 $'0x80, 0x2A, 0xC0, \n' "" -- "$program" --table "$reversed"

# Each line ends as it did: LF, CR LF, a lone CR, and the last line without an end.
printf '0xff 0x00 0XaB\r\n\n12 34\r0x123\nbox 0x1' >stdin
check "line ends kept, lines apart" 0 $'0xFF, 0x0, 0xD5, \r\n\n\r0x48, \n0x0, 0x80, ' "" -- \
    "$program" --table "$reversed" -
printf '' >stdin
check "an empty input" 0 "" "" -- "$program"
# Each line is a run of its own: the token of one line does not carry over to the next.
printf '0x12\nx\n' >stdin
check "a line's x without digits" 1 "" $'<stdin>:2:1: \'$\' is not a valid integer value.\n' -- \
    "$program"

printf '0x01\n0x5 0xG1\n' >in.txt
check "a bad value, at its x" 1 "" $'in.txt:2:6: \'$G1\' is not a valid integer value.\n' -- \
    "$program" in.txt
check "a bad entry, named" 1 "" $'in.txt:1:2: table entry b1: \'\' is not a valid integer value.\n' -- \
    "$program" --table 0,,2,3,4,5,6,7:7,6,5,4,3,2,1,0 in.txt
printf '0x02 0x01\n' >stdin
check "a destination read only when its source bit is set" 1 "" \
    $'<stdin>:1:7: table entry a2: \'q\' is not a valid integer value.\n' -- \
    "$program" --table 0,1,2,3,4,5,6,7:q,6,5,4,3,2,1,0
# Columns count characters: "é" is one.
printf 'é 0x1 0xH\n' >stdin
check "a column after UTF-8" 1 "" $'<stdin>:1:8: \'$H\' is not a valid integer value.\n' -- "$program"

# --- The table: --table, --settings, savc ---------------------------------------------------------

printf '0x01\n' >in.txt
printf '0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n7\r\n6\r\n5\r\n4\r\n3\r\n2\r\n1\r\n0\r\n' >reversed.savc
check "--settings FILE" 0 $'0x80, \n' "" -- "$program" --settings reversed.savc in.txt
check "no savc: the table that changes nothing" 0 $'0x1, \n' "" -- "$program" in.txt
cp reversed.savc savc
check "savc in the working directory" 0 $'0x80, \n' "" -- "$program" in.txt
check "--table over savc" 0 $'0x1, \n' "" -- "$program" --table=0,1,2,3,4,5,6,7:0,1,2,3,4,5,6,7 in.txt
rm savc
check "--settings of a missing file" 1 "" \
    "bitremap-convert: Cannot open file \"$work/nosuch\". No such file or directory."$'\n' -- \
    "$program" --settings nosuch in.txt
mkdir folder
check "--settings of a folder" 1 "" \
    "bitremap-convert: Cannot open file \"$work/folder\". Is a directory."$'\n' -- \
    "$program" --settings folder in.txt
# Entries are kept as written, as the window keeps them: " 3" reads as 3, "3 " does not.
check "entries as written" 1 "" $'in.txt:1:2: table entry d1: \'3 \' is not a valid integer value.\n' -- \
    "$program" --table "0,1,2,3 ,4,5,6,7:0,1,2,3,4,5,6,7" in.txt

# --- --c-source --------------------------------------------------------------------------------

for fixture in "$fixtures"/c_source/*; do
    name=${fixture##*/}
    "$program" --c-source "$fixture" >identity.out
    same "the table that changes nothing leaves $name byte for byte" identity.out "$fixture"
    "$program" --c-source --table "$reversed" -o reversed.out "$fixture"
    same "$name mirrored" reversed.out "$fixtures/c_source_reversed/$name"
done

printf 'const uint8_t a[] = {0x3e, 0x10, 0x30, 0X3, 0b1, 7, 0x0};\n' >stdin
check "notations kept, bare digits in the case of the last letters" 0 \
    $'const uint8_t a[] = {0x7c, 0x08, 0x0c, 0Xc0, 0b10000000, 224, 0x0};\n' "" -- \
    "$program" --c-source --table "$reversed"
printf '{0x30, 0x3E}' >stdin
check "bare digits in upper case before any letter" 0 '{0x0C, 0x7C}' "" -- \
    "$program" --c-source --table "$reversed"

printf 'const uint8_t a[] = {\n    1, 256 };\n' >bad.h
printf 'kept\n' >out.h
check "a value that is no byte" 1 "" $'bad.h:2:8: 256 is not a byte value (0 to 255).\n' -- \
    "$program" --c-source -o out.h bad.h
same "OUT stays as it was" out.h <(printf 'kept\n')
leftovers=$(find . -name '.out.h.*')
checks=$((checks + 1))
[[ -z $leftovers ]] || { failures=$((failures + 1)); echo "FAILED: left behind: $leftovers"; }
printf '/* open\n{1}' >stdin
check "a comment never closed" 1 "" \
    $'<stdin>:1:1: this comment is not closed: \'*/\' is missing.\n' -- "$program" --c-source
printf '{0x01, 256}' >stdin
check "the first error in the text, a value's before the text's" 1 "" \
    $'<stdin>:1:2: table entry a2: \'x\' is not a valid integer value.\n' -- \
    "$program" --c-source --table 0,1,2,3,4,5,6,7:x,6,5,4,3,2,1,0
printf '{0x01, 256}' >stdin
check "the same with --show" 1 "" \
    $'<stdin>:1:2: table entry a2: \'x\' is not a valid integer value.\n' -- \
    "$program" --c-source --show --table 0,1,2,3,4,5,6,7:x,6,5,4,3,2,1,0
printf 'const uint8_t a[] = {\n  0x80, 0x01 };\n' >font.h
check "an entry that fails at the first value that reads it" 1 "" \
    $'font.h:2:9: table entry a2: \'x\' is not a valid integer value.\n' -- \
    "$program" --c-source --table 0,1,2,3,4,5,6,7:x,6,5,4,3,2,1,0 font.h
# The same in a line of values read three at a time, on the line after another.
printf 'const uint8_t a[] = {\n  0x80, 0x40, 0x20, 0x10,\n  0x80, 0x02, 0x01, 0x01 };\n' >font.h
check "an entry that fails inside a line of values" 1 "" \
    $'font.h:3:15: table entry a2: \'x\' is not a valid integer value.\n' -- \
    "$program" --c-source --table 0,1,2,3,4,5,6,7:x,6,5,4,3,2,1,0 font.h

# A whole output larger than what is held in memory for the standard output.
for ((k = 0; k < 40000; ++k)); do
    echo "    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, // $k"
done >big.body
{ echo 'const uint8_t big[] = {'; cat big.body; echo '};'; } >big.h
"$program" --c-source --table "$reversed" big.h >big.stdout
"$program" --c-source --table "$reversed" -o big.file big.h
same "a large output through the standard output" big.stdout big.file
"$program" --c-source --table "$reversed" big.h | cat >big.piped
same "a large output through a pipe" big.piped big.file
# The kernel copies to no file opened to append: the output is read and written instead.
printf 'kept\n' >big.appended
"$program" --c-source --table "$reversed" big.h >>big.appended
same "a large output appended to a file" big.appended <(printf 'kept\n'; cat big.file)
checks=$((checks + 1))
[[ $(sed -n 2p big.file) == "    0x80, 0x40, 0xC0, 0x20, 0xA0, 0x60, 0xE0, 0x10, 0x90, 0x50, 0xD0, 0x30, // 0" ]] ||
    { failures=$((failures + 1)); echo "FAILED: the large output's first line"; }

# OUT may be the input itself, and a link to a file is followed.
cp "$fixtures/c_source/glcd_font.c" inplace.c
ln -s inplace.c link.c
"$program" --c-source --table "$reversed" -o link.c link.c
same "converted in place through a link" inplace.c "$fixtures/c_source_reversed/glcd_font.c"
checks=$((checks + 1))
[[ -L link.c ]] || { failures=$((failures + 1)); echo "FAILED: the link was replaced"; }

# --- --show ------------------------------------------------------------------------------------

printf '0x01, 0x80, 0x3C\n' >stdin
check "rows, bit 7 first" 0 $'·······█   █·······\n█·······   ·······█\n··████··   ··████··\n' "" -- \
    "$program" --show --table "$reversed"
printf '0x01, 0x80, 0x3C\n' >stdin
check "two values a row, bit 0 first" 0 \
    $'█··············█   █··············█\n··████··           ··████··\n' "" -- \
    "$program" --show --width 2 --lsb-first
printf 'const uint8_t glyph[] = {0x01, 0x03, 0x07};' >stdin
check "columns, two a band, bit 0 at the top" 0 \
    $'██   ··\n·█   ··\n··   ··\n··   ··\n··   ··\n··   ··\n··   ·█\n··   ██\n\n█    ·\n█    ·\n█    ·\n·    ·\n·    ·\n·    █\n·    █\n·    █\n' \
    "" -- "$program" --show --c-source --columns --width 2 --lsb-first --table "$reversed"
printf '{0x80}' >stdin
check "columns, bit 7 at the top" 0 $'█   ·\n·   ·\n·   ·\n·   ·\n·   ·\n·   ·\n·   ·\n·   █\n' "" -- \
    "$program" --show --c-source --columns --width 1 --table "$reversed"
printf '0x5 0xG1\n' >stdin
check "--show fails as the conversion does" 1 "" $'<stdin>:1:6: \'$G1\' is not a valid integer value.\n' -- \
    "$program" --show

# --- The command line --------------------------------------------------------------------------

usage_hint=$'Try \'bitremap-convert --help\' for more information.\n'
check "an unknown option" 2 "" "bitremap-convert: unknown option '--frob'"$'\n'"$usage_hint" -- \
    "$program" --frob
check "a table of too few entries" 2 "" \
    "bitremap-convert: --table needs eight sources, a colon and eight destinations, as in 0,1,2,3,4,5,6,7:7,6,5,4,3,2,1,0"$'\n'"$usage_hint" -- \
    "$program" --table 0,1,2,3,4,5,6:7,6,5,4,3,2,1,0
check "--table and --settings" 2 "" \
    "bitremap-convert: --table and --settings cannot be given together"$'\n'"$usage_hint" -- \
    "$program" --table "$reversed" --settings savc
check "a picture's option without --show" 2 "" \
    "bitremap-convert: --width, --columns and --lsb-first need --show"$'\n'"$usage_hint" -- \
    "$program" --columns
check "a width of 0" 2 "" \
    "bitremap-convert: --width needs a whole number from 1 to 1024, not '0'"$'\n'"$usage_hint" -- \
    "$program" --show --width 0
check "an option without its value" 2 "" \
    "bitremap-convert: option '-o' needs a value"$'\n'"$usage_hint" -- "$program" -o
check "two inputs" 2 "" "bitremap-convert: only one input file can be given"$'\n'"$usage_hint" -- \
    "$program" a b
check "--version" 0 $'bitremap-convert 1.0.0.0\n' "" -- "$program" --version
"$program" --help >help.out
checks=$((checks + 1))
[[ $(head -1 help.out) == "Usage: bitremap-convert [--table ENTRIES | --settings FILE] [--c-source]" ]] ||
    { failures=$((failures + 1)); echo "FAILED: --help"; head -3 help.out; }
check "a missing input" 1 "" \
    "bitremap-convert: Cannot open file \"$work/nosuch\". No such file or directory."$'\n' -- \
    "$program" nosuch
check "an input that is a folder" 1 "" \
    "bitremap-convert: Cannot read file \"$work/folder\". Is a directory."$'\n' -- \
    "$program" folder
check "an OUT in a missing folder" 1 "" \
    "bitremap-convert: Cannot create file \"$work/missing/out.h\". No such file or directory."$'\n' -- \
    "$program" -o missing/out.h in.txt

echo "$((checks - failures)) passed, $failures failed"
[[ $failures -eq 0 ]]
