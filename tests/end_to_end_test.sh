#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program in a real X server, driven as a user drives it: type the table and a line,
# press "ok", copy the output through the clipboard and the primary selection, paste with the
# middle button, paste a 10 MiB line and copy its output back whole, close the window through
# the window manager's protocol, and check the "savc" it wrote; then start it again on that
# file, end it with SIGTERM as a session does, try a close whose save fails, and end with
# SIGTERM a start whose load failed.
# Usage: end_to_end_test.sh BITREMAP CLOSE_WINDOW
# CLOSE_WINDOW sends WM_DELETE_WINDOW, the message a window manager sends for the close button;
# "xdotool windowclose" would destroy the window instead, and there is no window manager here.
set -euo pipefail

program=$1
close_window=$2
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

# Clicks at a point of the window, in its own coordinates.
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

# The output line as the user copies it: a click selects it whole, Ctrl+C copies it.
copied_output() {
    click 160 50
    xdotool key ctrl+c
    local text
    for _ in $(seq 100); do
        if text=$(xclip -o -selection clipboard 2>/dev/null) && [[ -n $text ]]; then
            printf '%s' "$text"
            return
        fi
        sleep 0.1
    done
    fail "nothing came through the clipboard"
}

# Waits until the clipboard holds exactly the bytes of file $1.
expect_clipboard_file() {
    for _ in $(seq 300); do
        if xclip -o -selection clipboard >"$work/clipboard" 2>/dev/null &&
            cmp -s "$work/clipboard" "$1"; then
            return
        fi
        sleep 0.1
    done
    fail "$2: the clipboard holds $(wc -c <"$work/clipboard") other bytes"
}

# Every value from 0x00 to 0xFF, and each with its bits mirrored as the reversed table gives it.
value_cycle() {
    local value
    for value in $(seq 0 255); do
        printf '0x%02x, ' "$value"
    done
}
mirrored_cycle() {
    local value bit mirrored
    for value in $(seq 0 255); do
        mirrored=0
        for bit in $(seq 0 7); do
            ((value >> bit & 1)) && ((mirrored |= 1 << (7 - bit)))
        done
        printf '0x%X, ' "$mirrored"
    done
}

# Writes $1 copies of the text on stdin, in one line, to file $2.
repeat_into() {
    local text copy
    text=$(cat)
    for ((copy = 0; copy < $1; copy++)); do
        printf '%s' "$text"
    done >"$2"
}

convert() {
    click 160 18
    xdotool type --delay 10 "$1"
    click 245 84
}

expect_savc() {
    cmp <(printf '%s' "$2") savc || fail "$1: savc holds $(od -c savc)"
}

printf -v reversed_savc '%s\r\n' 0 1 2 3 4 5 6 7 7 6 5 4 3 2 1 0

# First run: no savc yet. A click into a2 selects its text, Tab selects each next one whole,
# so that typing replaces the entries.
start_program
click 92 18
# What the click selected is in the primary selection at once, for a middle click to paste.
timeout 10 bash -c 'until [[ $(xclip -o -selection primary 2>/dev/null) == 0 ]]; do
    sleep 0.1; done' || fail "after a click into a2 the primary selection holds '$(xclip -o -selection primary)'"
for position in 7 6 5 4 3 2 1; do
    xdotool type "$position"
    xdotool key Tab
done
xdotool type 0
convert '0x01, 0x54 0x3'
output=$(copied_output)
[[ $output == '0x80, 0x2A, 0xC0, ' ]] || fail "first run: the output is '$output'"
# The click that selected the output put it in the primary selection too.
output=$(xclip -o -selection primary)
[[ $output == '0x80, 0x2A, 0xC0, ' ]] || fail "primary selection: it holds '$output'"

# A middle click pastes the primary selection: here into the emptied input line.
click 160 18
xdotool key Delete
printf '0x02' | xclip -i -selection primary
xdotool mousemove --window "$window" 160 18 click 2
click 245 84
output=$(copied_output)
[[ $output == '0x40, ' ]] || fail "middle click: the output is '$output'"

# A 10 MiB line pasted through the clipboard comes back converted, byte for byte.
value_cycle | repeat_into 6827 "$work/long_input"
mirrored_cycle | repeat_into 6827 "$work/long_output"
[[ $(wc -c <"$work/long_input") -ge $((10 << 20)) ]] || fail "the long line is too short"
xclip -i -selection clipboard "$work/long_input"
click 160 18
xdotool key ctrl+v
click 245 84
click 160 50
xdotool key ctrl+c
expect_clipboard_file "$work/long_output" "10 MiB line"
"$close_window" "$window"
expect_exit "closing"
expect_savc "closing" "$reversed_savc"

# Second run: the table comes back from savc; SIGTERM saves it as it is then, without a box.
start_program
convert '0xff 0x00 0XaB'
output=$(copied_output)
[[ $output == '0xFF, 0x0, 0xD5, ' ]] || fail "second run: the output is '$output'"
click 36 18
xdotool type 9
kill -TERM "$app"
expect_exit "SIGTERM"
expect_savc "SIGTERM" "9${reversed_savc:1}"

# Third run: savc is a folder, so no save can succeed. Closing shows the error box, captioned
# with the program's name like the window, and the window stays; SIGTERM still ends the
# program at once.
rm savc
mkdir savc
start_program
"$close_window" "$window"
timeout 30 bash -c 'until [[ $(xdotool search --onlyvisible --name "^bitremap\$" | wc -l) -eq 2 ]]; do
    sleep 0.1; done' || fail "failed close: no error box"
kill -0 "$app" 2>/dev/null || fail "failed close: the program ended"
kill -TERM "$app"
expect_exit "SIGTERM with a failing save"

# Fourth run: savc is a link to itself, which no load can open. The box says so before the
# window opens; meanwhile savc becomes the user's file again. With no entry changed, SIGTERM
# writes nothing over it.
rmdir savc
ln -s savc savc
start_program
box=$window
xdotool key Return
window=$(timeout 30 bash -c "until xdotool search --onlyvisible --name '^bitremap\$' | grep -vx $box; do
    sleep 0.1; done") || fail "failed load: no window after the box"
rm savc
printf '%s' "$reversed_savc" >savc
kill -TERM "$app"
expect_exit "SIGTERM after a failed load"
expect_savc "SIGTERM after a failed load" "$reversed_savc"

echo "end-to-end test passed"
