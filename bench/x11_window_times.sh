#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program's answer times in a real X server with a window manager, as a user meets
# them, for lines of "0xNN, " values of 64 KiB, 10 MiB and 100 MiB: the line read from the
# clipboard by a plain X client (the transport that a paste cannot beat), Ctrl+V of it into the
# input line, "ok", a character typed at the start of the input and of the result line, and the
# peak memory after "ok" above what the program held once its window was up. x11_step_timer
# sends each step's input through XTEST and times it until the program has answered four
# _NET_WM_PING round trips (two were too few for Qt: see the timer); it is started before the
# steps, so that no tool's start-up is timed.
# Each round of each size is a program of its own. Prints every round, then the medians of
# three. Given an EARLIER_BITREMAP too, such as the build before a change, each round runs it
# right after BITREMAP, so that both meet the same load of the machine, and the medians of each
# are printed.
# Usage: x11_window_times.sh BITREMAP X11_STEP_TIMER [EARLIER_BITREMAP]
#        (needs Xvfb, openbox, xdotool, xclip)
set -euo pipefail

programs=("$(realpath "$1")")
timer=$(realpath "$2")
if [[ $# -ge 3 ]]; then programs+=("$(realpath "$3")"); fi
source "$(dirname "${BASH_SOURCE[0]}")/../tests/x_session.sh"
start_window_manager
# The step timer and the clipboard's server of a round, ended with the session.
server=
end_round_helpers() {
    if [[ -n $server ]]; then kill "$server" 2>/dev/null || true; fi
    if [[ -n ${timer_io_PID:-} ]]; then kill "$timer_io_PID" 2>/dev/null || true; fi
}
trap 'end_round_helpers; cleanup' EXIT

# "0xNN, " values cut to $1 bytes, written to $2.
line_of() {
    python3 -c 'import sys
size = int(sys.argv[1])
values = b"".join(b"0x%02X, " % (k * 37 % 256) for k in range(256))
sys.stdout.buffer.write((values * (size // len(values) + 1))[:size])' "$1" >"$2"
}

kib_of() {
    awk -v field="$1:" '$1 == field {print $2}' "/proc/$app/status"
}

# Sends one command to the step timer and prints its answer.
step() {
    echo "$*" >&"${timer_io[1]}"
    local answer
    read -r -t 600 answer <&"${timer_io[0]}" || fail "no answer from x11_step_timer: $*"
    echo "$answer"
}

# One program ($2), one line: prints the program's place in the list, size, transport, paste,
# ok, the keys in Edit1 and Edit2 (all in seconds) and the peak above the start in KiB.
round_of() {
    local size=$1 program=${programs[$2]} bytes
    bytes=$(stat -c %s "$work/$size")
    "$program" 2>>"$work/program.log" &
    app=$!
    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app" --name '^bitremap$' |
        head -n 1)
    # A window that the window manager has not given the focus yet drops the keys: on a busy
    # machine the paste of a round then took a few milliseconds and pasted nothing.
    xdotool windowfocus --sync "$window"
    coproc timer_io { "$timer" "$window"; }
    step ping >/dev/null
    local start
    start=$(kib_of VmRSS)
    xclip -quiet -i -selection clipboard "$work/$size" 2>/dev/null &
    server=$!
    timeout 30 bash -c 'until xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1; do
        sleep 0.05; done' || fail "xclip did not take the clipboard"
    local transport
    transport=$(step transport)
    [[ ${transport#* } == "$bytes" ]] || fail "the transport of $size gave ${transport#* } bytes"
    step click 160 18 >/dev/null
    local paste ok peak edit1 edit2
    paste=$(step key Control_L v)
    ok=$(step click 245 84)
    peak=$(($(kib_of VmHWM) - start))
    step click 160 18 >/dev/null
    step key Home >/dev/null
    edit1=$(step key x)
    step click 160 50 >/dev/null
    step key Home >/dev/null
    edit2=$(step key x)
    kill "$server" 2>/dev/null || true
    server=
    kill -KILL "$app"
    wait "$app" 2>/dev/null || true
    app=
    eval "exec ${timer_io[1]}>&-"
    wait
    printf '%s %s %s %s %s %s %s %s %s\n' "$2" "$size" "$bytes" "${transport% *}" "$paste" \
        "$ok" "$edit1" "$edit2" "$peak"
}

sizes=(64KiB 10MiB 100MiB)
line_of $((64 << 10)) "$work/64KiB"
line_of $((10 << 20)) "$work/10MiB"
line_of $((100 << 20)) "$work/100MiB"
results="$work/results"
for round in 1 2 3; do
    for size in "${sizes[@]}"; do
        for which in "${!programs[@]}"; do
            round_of "$size" "$which" | tee -a "$results"
        done
    done
done

python3 - "$results" "${programs[@]}" <<'EOF'
import statistics
import sys

rows = {}
for line in open(sys.argv[1]):
    which, size, bytes_, *figures = line.split()
    rows.setdefault((int(which), size), (int(bytes_), []))[1].append([float(f) for f in figures])
for which, program in enumerate(sys.argv[2:]):
    print()
    print(program)
    print(f"{'medians of 3':<13} {'transport':>10} {'Ctrl+V':>10} {'ratio':>6} {'ok':>10}"
          f" {'ratio':>6} {'key Edit1':>10} {'key Edit2':>10} {'peak MB':>8} {'B/line B':>8}")
    for (program_of_row, size), (line_bytes, rounds) in rows.items():
        if program_of_row != which:
            continue
        transport, paste, ok, edit1, edit2, peak = (statistics.median(column)
                                                    for column in zip(*rounds))
        print(f"{size:<13} {transport * 1e3:8.1f}ms {paste * 1e3:8.1f}ms {paste / transport:6.2f}"
              f" {ok * 1e3:8.1f}ms {ok / transport:6.2f} {edit1 * 1e3:8.2f}ms"
              f" {edit2 * 1e3:8.2f}ms {peak * 1024 / 1e6:8.1f} {peak * 1024 / line_bytes:8.2f}")
EOF
