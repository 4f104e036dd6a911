# SPDX-License-Identifier: MIT
# Sourced by the tests that drive the real program. Gives them a temporary folder $work, whose
# run/ folder becomes the working directory, an X server of their own on a free display, fail(),
# start_program(), expect_exit(), start_window_manager(), and a cleanup on exit that ends the
# program ($app) and the X server. Either may be gone already, which must not end the cleanup
# early. The sourcing script names the program in $program.
work=$(mktemp -d)
xvfb=
app=

cleanup() {
    if [[ -n $app ]]; then kill -KILL "$app" 2>/dev/null || true; fi
    if [[ -n $xvfb ]]; then kill "$xvfb" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Starts the program ($PROGRAM stands in for $program when set) with the given arguments, its
# messages appended to $work/program.log, and waits for its first window, whichever it is: the
# main window or an error box. $app is then the process and $window that window, which has the
# keyboard focus.
start_program() {
    "${PROGRAM:-$program}" "$@" 2>>"$work/program.log" &
    app=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" | head -n 1) ||
        fail "the program showed no window"
    xdotool windowfocus --sync "$window"
}

# Waits up to SECONDS (default 30) for the program ($app) to end and checks that it ended with
# STATUS (default 0); DESCRIPTION names the moment in a failure.
# Usage: expect_exit DESCRIPTION [SECONDS [STATUS]]
expect_exit() {
    local status=0
    for _ in $(seq $((${2:-30} * 10))); do
        kill -0 "$app" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app" 2>/dev/null && fail "$1: the program did not end"
    wait "$app" || status=$?
    app=
    [[ $status -eq ${3:-0} ]] || fail "$1: the program ended with status $status"
}

# Starts openbox on the X server and waits until it manages windows. openbox keeps its state
# below the home folder, which is not the test's to write into.
start_window_manager() {
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
    mkdir -p "$HOME"
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    timeout 30 bash -c 'until xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; do
        sleep 0.1; done' || fail "openbox did not start: $(cat "$work/openbox.log")"
}

# Xvfb picks a free display number itself and reports it on a descriptor, unless the caller has
# been given one of its own in X_DISPLAY_NUMBER.
mkfifo "$work/display"
Xvfb ${X_DISPLAY_NUMBER:+":$X_DISPLAY_NUMBER"} -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
read -r -t 30 number <"$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$number"
unset QT_QPA_PLATFORM

mkdir "$work/run"
cd "$work/run"
