#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A Qt Test program once more, on a real X server under a window manager: there Qt takes the X11
# key bindings (Left and Right over a selection, Ctrl+K, Ctrl+U, Ctrl+Shift+Insert), the
# primary selection, the X clipboard and real focus and frames, which the display-less platform
# has not.
# Usage: qt_test_on_x11.sh QT_TEST_PROGRAM [ARGUMENT...]
set -euo pipefail

program=$(realpath "$1")
shift
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"
start_window_manager

QT_QPA_PLATFORM=xcb "$program" "$@" || fail "$(basename "$program") failed on X11"
