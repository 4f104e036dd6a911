#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program when its X server goes away, as at the end of many sessions: Qt ends the
# program then, with status 1, from inside its event loop. It starts in a fresh folder, an entry
# is changed as the user changes it, and the test's own X server is killed; "savc" must then
# hold the table with the change.
# Usage: display_loss_test.sh BITREMAP
set -euo pipefail

program=$1
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

start_program
# A click into a1 selects its text, which the typed digit replaces. The next click selects it
# again and so puts it in the primary selection: once that holds the new text, the program has
# taken the keys.
xdotool mousemove --window "$window" 36 18 click 1
xdotool type 9
xdotool mousemove --window "$window" 36 18 click 1
timeout 30 bash -c 'until [[ $(xclip -o -selection primary 2>/dev/null) == 9 ]]; do
    sleep 0.1; done' || fail "a1 did not change"

kill "$xvfb"
wait "$xvfb" || true
# Gone: the cleanup has no X server left to end.
xvfb=
expect_exit "the X server's end: $(cat "$work/program.log")" 30 1
printf -v expected '%s\r\n' 9 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7
cmp -s <(printf '%s' "$expected") savc 2>/dev/null ||
    fail "savc holds $(od -c savc 2>&1)"

echo "display loss test passed"
