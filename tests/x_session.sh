# SPDX-License-Identifier: MIT
# Sourced by the tests that drive the real program. Gives them a temporary folder $work, whose
# run/ folder becomes the working directory, an X server of their own on a free display, fail(),
# and a cleanup on exit that ends the program ($app) and the X server. Either may be gone
# already, which must not end the cleanup early.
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

# Xvfb picks a free display number itself and reports it on a descriptor.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
read -r -t 30 number <"$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$number"
unset QT_QPA_PLATFORM

mkdir "$work/run"
cd "$work/run"
