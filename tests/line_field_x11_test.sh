#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The long-line field against QLineEdit once more, on a real X server under a window manager:
# there Qt takes the X11 key bindings (Left and Right over a selection, Ctrl+K, Ctrl+U,
# Ctrl+Shift+Insert) and the primary selection, which the display-less platform has not.
# Usage: line_field_x11_test.sh LINE_FIELD_TEST
set -euo pipefail

line_field_test=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
start_window_manager

QT_QPA_PLATFORM=xcb "$line_field_test" || fail "line_field_test failed on X11"
