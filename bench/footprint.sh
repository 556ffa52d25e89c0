#!/bin/bash
# Pelmora's footprint on this machine with N more idle processes (default 2000), on an X server, window
# manager and session bus of its own, in a temporary home:
#  - resident memory, VmRSS and Pss, every 2 seconds for 60 seconds, first with only the tray icon (a
#    tray host from bench_tray_host takes the icon), then with the main window open on Processes;
#  - the CPU seconds per minute of Pelmora with its window open, next to the headless loop of
#    bench/peers.sh (bench_loop) over the same minute. Pelmora samples every 2 seconds while its window
#    is open (-openInterval 2), as the loop does.
#
#     bench/footprint.sh [build folder]        (default: build)
#
# Needs the build's app/pelmora, bench/bench_loop and bench/bench_tray_host, and Xvfb, openbox, xdotool
# and dbus-daemon. Not run by CI.
# Targets: at most 45 MiB with only the tray, at most 58 MiB with the window open, and the window open
# costing at most 1.3 times the headless loop.

set -euo pipefail

build=${1:-build}
pelmora="$build/app/pelmora"
loop="$build/bench/bench_loop"
host="$build/bench/bench_tray_host"
seconds=${FOOTPRINT_SECONDS:-60}
size=${FOOTPRINT_IDLE:-2000}

for program in "$pelmora" "$loop" "$host"; do
    if [ ! -x "$program" ]; then
        echo "no $program: cmake --build $build --target pelmora bench_loop bench_tray_host" >&2
        exit 1
    fi
done
# shellcheck source=bench/desktop_session.sh
source "$(dirname "$0")/desktop_session.sh"
needs Xvfb openbox xdotool xprop dbus-daemon gdbus
start_desktop

"$host" > "$work/host" &
pids+=("$!")
await grep -q ready "$work/host"

start_idle "$size"
sleep 2

ticks=$(getconf CLK_TCK)
cpu_ticks() {
    local fields
    read -r -a fields < <(sed 's/.*) //' "/proc/$1/stat")
    echo $((fields[11] + fields[12]))
}
# Median and largest of the samples, in MiB.
summary() {
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END {
        printf "median %.1f MiB, largest %.1f MiB", v[int((NR + 1) / 2)] / 1024, v[NR] / 1024 }'
}
# Samples VmRSS and Pss (kB) of the process every 2 s for the measured time; sets rss and pss.
sample_memory() {
    local pid=$1 end=$((SECONDS + seconds))
    rss=()
    pss=()
    while [ "$SECONDS" -lt "$end" ]; do
        rss+=("$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")")
        pss+=("$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup")")
        sleep 2
    done
}
windows_of() {
    xdotool search --onlyvisible --pid "$1" 2> /dev/null | wc -l || true
}

printf 'load before: %s; %d extra idle processes, %d processes in all\n' "$(cut -d' ' -f1-3 /proc/loadavg)" \
    "$size" "$(ls -d /proc/[0-9]* | wc -l)"

"$pelmora" -openInterval 2 > /dev/null 2>&1 &
app=$!
pids+=("$app")
await_pelmora
# Past its start-up and first samples.
sleep 10
if [ "$(windows_of "$app")" -ne 0 ]; then
    echo "warning: a window is open while only the tray was wanted (no tray icon in this build?)" >&2
fi
sample_memory "$app"
printf 'tray only:   VmRSS %s; Pss %s\n' "$(summary "${rss[@]}")" "$(summary "${pss[@]}")"

# A second start asks the running Pelmora for its main window, on the section it shows: Processes.
"$pelmora" > /dev/null 2>&1
await sh -c "xdotool search --onlyvisible --pid $app | grep -q ."
"$loop" &
loop_pid=$!
pids+=("$loop_pid")
sleep 6
a0=$(cpu_ticks "$app")
l0=$(cpu_ticks "$loop_pid")
sample_memory "$app"
a1=$(cpu_ticks "$app")
l1=$(cpu_ticks "$loop_pid")
printf 'window open: VmRSS %s; Pss %s\n' "$(summary "${rss[@]}")" "$(summary "${pss[@]}")"
awk -v a=$((a1 - a0)) -v l=$((l1 - l0)) -v hz="$ticks" -v s="$seconds" 'BEGIN {
    pa = a / hz * 60 / s; pl = l / hz * 60 / s
    printf "CPU s/min:   window open %.2f, headless loop %.2f, ratio %.2f\n", pa, pl, (pl > 0 ? pa / pl : 0) }'
printf 'load after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"

kill -TERM "$app"
wait "$app" && status=0 || status=$?
printf 'pelmora ended with status %d on SIGTERM\n' "$status"
