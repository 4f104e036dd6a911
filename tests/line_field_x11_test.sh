#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The long-line field against QLineEdit once more, on a real X server under a window manager:
# there Qt takes the X11 key bindings (Left and Right over a selection, Ctrl+K, Ctrl+U,
# Ctrl+Shift+Insert) and the primary selection, which the display-less platform has not.
# Usage: line_field_x11_test.sh LINE_FIELD_TEST
set -euo pipefail

line_field_test=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

# openbox keeps its state below the home folder, which is not the test's to write into.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
timeout 30 bash -c 'until xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; do
    sleep 0.1; done' || fail "openbox did not start: $(cat "$work/openbox.log")"

QT_QPA_PLATFORM=xcb "$line_field_test" || fail "line_field_test failed on X11"
