#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program killed with SIGKILL while it saves: each round starts it on an old "savc",
# asks it to save and end, by SIGTERM or by closing its window, and kills it a random moment
# later. "savc" must then hold the old file or the new one byte for byte, and a last start
# among whatever the killed saves left behind must load and save as usual.
# The old file has LF line ends and lines past the sixteenth, so that the save, which writes
# sixteen CR LF lines, changes every line; its long lines make the save take a while.
# Usage: kill_window_test.sh BITREMAP CLOSE_WINDOW
set -euo pipefail

# Absolute, since the rounds run in a folder of their own.
program=$(realpath "$1")
close_window=$(realpath "$2")
rounds=20
# Long enough for most saves to finish, so that kills fall before, inside and after the save.
longest_delay_ms=30
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

# Sixteen lines of 100000 times a letter, a different one per line.
entries=()
for letter in {a..p}; do
    entries+=("$(printf "%0100000d" 0 | tr 0 "$letter")")
done
printf '%s\n' "${entries[@]}" 17 18 >"$work/old"
printf '%s\r\n' "${entries[@]}" >"$work/new"

# Asks the program to save and end, by SIGTERM or by closing its window as the user does.
ask_to_end() {
    if [[ $1 == term ]]; then
        kill -TERM "$app"
    else
        "$close_window" "$window"
    fi
}

# Waits until the save has opened its new file, which has no name until just before it takes
# the place of savc, or until the program has ended.
wait_for_save() {
    local descriptor
    while kill -0 "$app" 2>/dev/null; do
        for descriptor in /proc/"$app"/fd/*; do
            [[ $(readlink "$descriptor" 2>/dev/null) == "$PWD/"*" (deleted)" ]] && return 0
        done
    done
    return 0
}

# Half the rounds kill at any moment up to longest_delay_ms after the request; the other half
# a few milliseconds after the save has begun, which only a few of the first half would hit.
kill_at_random() {
    local round=$1
    ask_to_end "$([[ $((round % 4)) -lt 2 ]] && echo term || echo close)"
    if [[ $((round % 2)) -eq 0 ]]; then
        sleep "$(printf '0.%03d' $((RANDOM % longest_delay_ms)))"
    else
        wait_for_save
        sleep "$(printf '0.%03d' $((RANDOM % 10)))"
    fi
    kill -KILL "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
}

shopt -s nullglob dotglob
old_after_kill=0
new_after_kill=0
for round in $(seq "$rounds"); do
    cp "$work/old" savc
    start_program
    kill_at_random "$round"
    if cmp -s savc "$work/old"; then
        old_after_kill=$((old_after_kill + 1))
    elif cmp -s savc "$work/new"; then
        new_after_kill=$((new_after_kill + 1))
    else
        fail "round $round: savc is neither the old nor the new file ($(stat -c %s savc) bytes)"
    fi
done

# Nothing but savc and the hidden files of killed saves; the next start loads savc among them
# and its close saves.
leftovers=0
for name in *; do
    case $name in
    savc) ;;
    .savc.??????) leftovers=$((leftovers + 1)) ;;
    *) fail "an unknown file $name after the kills" ;;
    esac
done
cp "$work/old" savc
start_program
"$close_window" "$window"
expect_exit "the close of the start after the kills"
cmp -s savc "$work/new" || fail "the start after the kills saved $(stat -c %s savc) other bytes"

echo "after $rounds kills savc held the old file $old_after_kill times and the new one" \
    "$new_after_kill times; $leftovers killed saves left a file"
