#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program under a real window manager, openbox, as a user meets it: the outer size and
# place of its window with the controls where they were designed, Qt's own options, which it
# must not obey, a SIGTERM while the box of a failed load is shown, and the box's caption when
# the program's file name starts with ".".
# Usage: desktop_test.sh BITREMAP
set -euo pipefail

program=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
start_window_manager

# The window's outer geometry, frame included, as "WIDTHxHEIGHT+X+Y", once it has settled.
outer_geometry() {
    local extents left right top bottom x y width height previous= now=
    for _ in $(seq 50); do
        extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.* = //p')
        IFS=', ' read -r left right top bottom <<<"${extents:-0, 0, 0, 0}"
        # xdotool's geometry is off by the frame under a window manager; xwininfo's is not.
        read -r x y width height < <(xwininfo -id "$window" | awk '
            /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
            /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}')
        now="$((width + left + right))x$((height + top + bottom))+$((x - left))+$((y - top))"
        [[ -n $extents && $now == "$previous" ]] && break
        previous=$now
        sleep 0.1
    done
    printf '%s' "$now"
}

# The window as designed: 439 x 239 from the outside at 192, 114, whatever frame openbox draws.
# A click into a2 (left 80, top 8 in the window) selects its text, so "5" replaces it; SIGTERM
# then saves it.
start_program
geometry=$(outer_geometry)
[[ $geometry == 439x239+192+114 ]] || fail "the window's outer geometry is $geometry"
xdotool mousemove --window "$window" 92 18 click 1
xdotool type 5
kill -TERM "$app"
expect_exit "SIGTERM"
[[ $(sed -n 9p savc) == $'5\r' ]] || fail "a click at a2 did not reach a2: savc holds $(od -c savc)"

# Qt's own options change nothing: not the caption, not the geometry, not the platform.
start_program -qwindowtitle other -qwindowgeometry 200x100+10+10 -platform offscreen -reverse
[[ $(xdotool getwindowname "$window") == bitremap ]] || fail "-qwindowtitle set the caption"
geometry=$(outer_geometry)
[[ $geometry == 439x239+192+114 ]] || fail "with Qt's options the outer geometry is $geometry"
kill -TERM "$app"
expect_exit "SIGTERM after Qt's options"

# A link to itself cannot be opened, so the start shows its box. SIGTERM then ends the process at
# once with status 0, and no save touches the link.
rm savc
ln -s savc savc
start_program
[[ $(xdotool getwindowname "$window") == bitremap ]] || fail "no box named bitremap"
kill -TERM "$app"
expect_exit "SIGTERM during the start's box" 3
[[ $(readlink savc) == savc ]] || fail "savc is no longer the link it was"

# A program named ".bitremap" has an empty title, and so its box has an empty caption; the
# zero-width space (UTF-8 E2 80 8B) that keeps a caption empty is no text.
cp "$program" "$work/.bitremap"
PROGRAM="$work/.bitremap" start_program
caption=$(xdotool getwindowname "$window")
[[ -z ${caption//$'\xe2\x80\x8b'/} ]] || fail "the box's caption is '$caption'"
kill -TERM "$app"
expect_exit "SIGTERM during the box of .bitremap" 3

echo "desktop test passed"
