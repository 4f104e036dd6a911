#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program's answer times in a real X server with a window manager, as a user meets
# them: a line pasted into the input through the clipboard, and "ok" pressed, each until the
# window answers again, for a 64 KiB and a 10 MiB line, three rounds, with the peak memory.
# The window answers once it has replied to two requests for the primary selection, which it
# owns: its main thread replies only between events, so the second reply comes after the
# paint that the step queued.
# Usage: x11_window_times.sh BITREMAP   (needs Xvfb, openbox, xdotool, xclip)
set -euo pipefail

program=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/../tests/x_session.sh"
openbox >/dev/null 2>&1 &
sleep 1
"$program" 2>>"$work/program.log" &
app=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "^bitremap\$" | head -n 1)

click() {
    xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"
}
now() {
    date +%s.%N
}
answered() {
    timeout 120 xclip -o -selection primary -t TARGETS >/dev/null
    timeout 120 xclip -o -selection primary -t TARGETS >/dev/null
}
# A word double-clicked in the output line makes the window the primary selection's owner.
own_primary() {
    click 160 50
    xdotool type x
    xdotool mousemove --window "$window" 124 50 click --repeat 2 1
    sleep 0.3
    answered
}
# "0xNN, " values cut to $1 bytes.
line_of() {
    local values=$((($1 + 5) / 6)) value
    for ((value = 0; value < values; value++)); do
        printf '0x%02X, ' $((value * 37 % 256))
    done | head -c "$1"
}

line_of $((64 << 10)) >"$work/64KiB"
line_of $((10 << 20)) >"$work/10MiB"
printf '%-6s %-7s %10s %10s %12s\n' round line paste_s ok_s peak_KiB
for round in 1 2 3; do
    for size in 64KiB 10MiB; do
        own_primary
        # Serves the clipboard for the paste's two requests (its formats and its text) and ends.
        xclip -loops 2 -i -selection clipboard "$work/$size" &
        server=$!
        click 160 18
        sleep 0.3
        answered
        start=$(now)
        xdotool key ctrl+v
        wait "$server"
        answered
        pasted=$(now)
        sleep 0.3
        click 245 84
        answered
        pressed=$(now)
        peak=$(awk '/VmHWM/ {print $2}' "/proc/$app/status")
        printf '%-6s %-7s %10.3f %10.3f %12s\n' "$round" "$size" \
            "$(bc <<<"$pasted - $start")" "$(bc <<<"$pressed - $pasted - 0.3")" "$peak"
    done
done
