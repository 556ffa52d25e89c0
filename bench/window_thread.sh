#!/bin/bash
# What Pelmora's window thread opens under /proc after start, while rules act and the window is open, on
# an X server, window manager and session bus of its own, in a temporary home, with N more idle processes
# (default 2000):
#  - three apps, each a copy of the tests' bare X window with a desktop entry of the user's: Editor and
#    Notes behind, Mail in front;
#  - 20 Log Only rules that would quit the Editor, one rule On that lowers its priority, one On that quits
#    Notes and one On that ends a command (one of the idle processes), each once its subject has been
#    unused for a minute;
#  - the main window brought forward a few seconds after start, as a second start does, so that the model
#    samples every 2 seconds.
# Pelmora runs under `strace -f -ff -tt -e trace=openat`; the opens under /proc in the main thread's file
# from a few seconds after start to the end are counted, and those after start are listed by kind.
#
#     bench/window_thread.sh [build folder]        (default: build)
#
# Needs the build's app/pelmora and tests/app/pelmora_test_window, and Xvfb, openbox, xdotool, xprop,
# dbus-daemon, gdbus and strace. WINDOW_THREAD_PELMORA runs another build of the program (an earlier one,
# to compare), WINDOW_THREAD_IDLE sets N. Not run by CI. Target: 0.

set -euo pipefail

build=${1:-build}
pelmora="${WINDOW_THREAD_PELMORA:-$build/app/pelmora}"
window="$build/tests/app/pelmora_test_window"
size=${WINDOW_THREAD_IDLE:-2000}

for program in "$pelmora" "$window"; do
    if [ ! -x "$program" ]; then
        echo "no $program: cmake --build $build --target pelmora pelmora_test_window" >&2
        exit 1
    fi
done
# shellcheck source=bench/desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"
needs Xvfb openbox xdotool xprop dbus-daemon gdbus strace
start_desktop
mkdir -p "$home/bin" "$home/.local/share/applications" "$home/.local/share/Pelmora"
start_idle "$size"

for app in editor notes mail; do
    cp "$window" "$home/bin/$app"
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n' "${app^}" "$home/bin/$app" \
        > "$home/.local/share/applications/$app.desktop"
done
for app in editor notes mail; do
    "$home/bin/$app" > "$work/$app.window" &
    pids+=("$!")
    [ "$app" = notes ] && notes=$!
    await test -s "$work/$app.window"
done

rule() { # name, target, dry run, action
    printf '{"id": "%s", "name": "%s", "enabled": true, "dryRun": %s, "target": %s, "unusedMinutes": 1, "action": "%s"}' \
        "$(cat /proc/sys/kernel/random/uuid)" "$1" "$3" "$2" "$4"
}
editor='{"app": {"bundleID": "editor", "name": "Editor"}}'
{
    echo '['
    for i in $(seq 20); do
        rule "Quit Editor $i" "$editor" true quit
        echo ','
    done
    rule "Lower Editor" "$editor" false lowerPriority
    echo ','
    rule "Quit Notes" '{"app": {"bundleID": "notes", "name": "Notes"}}' false quit
    echo ','
    rule "End a worker" '{"command": {"patterns": ["idle-worker-9 "]}}' false terminate
    echo ']'
} > "$home/.local/share/Pelmora/rules.json"

printf 'load before: %s; %d extra idle processes, %d processes in all\n' "$(cut -d' ' -f1-3 /proc/loadavg)" \
    "$size" "$(ls -d /proc/[0-9]* 2> /dev/null | wc -l)"

strace -f -ff -tt -e trace=openat -o "$work/trace" "$pelmora" -openInterval 2 > "$work/log" 2>&1 &
tracer=$!
pids+=("$tracer")
await_pelmora --limit 1200
app=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.GetConnectionUnixProcessID org.pelmora.Pelmora | sed -E 's/.*uint32 ([0-9]+).*/\1/')
# Past its start-up.
sleep 10
started=$(date +%H:%M:%S.%N)
"$pelmora" > /dev/null 2>&1
await --limit 600 sh -c "xdotool search --onlyvisible --pid $app | grep -q ."
# Until the rules acted: Notes quit, the worker ended, then a few more ticks. Both are children of this
# script, which may not have reaped them yet.
gone() {
    local state
    state=$(ps -o stat= -p "$1" | cut -c1)
    [ -z "$state" ] || [ "$state" = Z ]
}
acted() { gone "$notes" && gone "${idle[9]}"; }
await --limit 3000 acted
sleep 6
kill -TERM "$app"
wait "$tracer" || true

trace="$work/trace.$app"
awk -v from="$started" '$1 >= from' "$trace" | grep 'openat(.*"/proc/' > "$work/opens" || true
printf 'rules that acted (log): %s\n' "$(grep -c '' "$home/.local/share/Pelmora/activity.jsonl" 2> /dev/null || echo 0)"
printf "window thread's opens under /proc after start: %d\n" "$(grep -c '' "$work/opens")"
grep -o '"/proc/[^"]*"' "$work/opens" |
    sed -E 's|"/proc/[0-9]+/task/[0-9]+/?|"/proc/N/|; s|"/proc/[0-9]+"|(a process folder)|;
            s|"/proc/[0-9N]+/([^/"]+).*|\1|; s|"/proc/([^/"]+).*|\1|' |
    sort | uniq -c | sort -rn > "$work/kinds" || true
head -n 12 "$work/kinds"
printf 'load after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
