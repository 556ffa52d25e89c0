#!/bin/bash
# Pelmora's loop beside htop and btop, each refreshing every 2 seconds on this machine made to look like a
# developer's desktop (a base load of 1,500 idle processes, and a few short ones starting and ending every
# second), with N more idle processes on top (0, 400, then 2000): 60 seconds side by side, three times,
# CPU seconds per minute of each and Pelmora's share of each peer's. The monitors run under a pseudo
# terminal of 200 by 50 characters.
#
#     bench/peers.sh [build folder]        (default: build; needs build/bench/bench_loop)
#
# PEERS_BASE sets the base load's idle processes, PEERS_CHURN how many short ones start each second.
# Installs htop and btop from Debian's archive when they are missing (root, or sudo). Not run by CI.
# Target: Pelmora at most 0.5 of btop and at most 0.25 of htop at each size.

set -euo pipefail

build=${1:-build}
loop="$build/bench/bench_loop"
seconds=${PEERS_SECONDS:-60}
rounds=${PEERS_ROUNDS:-3}
sizes=${PEERS_SIZES:-"0 400 2000"}
base=${PEERS_BASE:-1500}
churn=${PEERS_CHURN:-3}

if [ ! -x "$loop" ]; then
    echo "no $loop: build it with cmake --build $build --target bench_loop" >&2
    exit 1
fi
for tool in script htop btop; do
    if ! command -v "$tool" > /dev/null; then
        sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        $sudo apt-get update -qq
        $sudo apt-get install -y -qq htop btop bsdutils > /dev/null
        break
    fi
done

work=$(mktemp -d)
idle=()
monitors=()
desktop=()
cleanup() {
    for pid in "${monitors[@]}" "${idle[@]}" "${desktop[@]}"; do
        kill -9 "$pid" 2> /dev/null || true
    done
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The terminals' input: never written, never at its end.
mkfifo "$work/input"
exec 3<> "$work/input"
# btop takes its refresh from its settings file.
mkdir -p "$work/config/btop"
printf 'update_ms = 2000\n' > "$work/config/btop/btop.conf"

ticks=$(getconf CLK_TCK)
# User and system time of a process and its threads, in clock ticks.
cpu_ticks() {
    local fields
    read -r -a fields < <(sed 's/.*) //' "/proc/$1/stat")
    echo $((fields[11] + fields[12]))
}

# Starts a command under a pseudo terminal and sets `started` to its pid (a child of script).
in_terminal() {
    local command=$1
    TERM=xterm-256color LANG=C.UTF-8 XDG_CONFIG_HOME="$work/config" \
        script -qfc "stty rows 50 cols 200; exec $command" /dev/null < "$work/input" > /dev/null 2>&1 &
    local wrapper=$!
    monitors+=("$wrapper")
    started=""
    for _ in $(seq 100); do
        started=$(pgrep -P "$wrapper" | head -n 1 || true)
        if [ -n "$started" ] && [ "$(cat "/proc/$started/comm" 2> /dev/null)" = "${command%% *}" ]; then
            monitors+=("$started")
            return
        fi
        sleep 0.1
    done
    echo "$command did not start" >&2
    exit 1
}

per_minute() {
    awk -v t="$1" -v s="$seconds" -v hz="$ticks" 'BEGIN { printf "%.2f", t / hz * 60 / s }'
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

kinds=(node python3 postgres worker language-server ruby)
# The desktop's own processes, idle, then the short ones: each lives from a tenth of a second to two.
services=(gvfsd tracker-miner evolution-source xdg-desktop-portal pipewire gnome-keyring-d at-spi2-registryd)
for ((i = 0; i < base; i++)); do
    (exec -a "${services[i % 7]}-$i" sleep $((172800 + i))) &
    desktop+=("$!")
done
(
    while :; do
        for ((i = 0; i < churn; i++)); do
            (exec -a "git-status-$i" sleep "$((RANDOM % 2)).$((RANDOM % 9 + 1))") &
        done
        sleep 1
    done
) &
desktop+=("$!")
sleep 2
printf 'load before: %s; base load %d idle processes and %d short ones a second, %d processes in all\n' \
    "$(cut -d' ' -f1-3 /proc/loadavg)" "$base" "$churn" "$(ls -d /proc/[0-9]* 2> /dev/null | wc -l)"
for size in $sizes; do
    idle=()
    for ((i = 0; i < size; i++)); do
        (exec -a "idle-${kinds[i % 6]}-$i" sleep $((86400 + i))) &
        idle+=("$!")
    done
    sleep 2
    htop_runs=()
    btop_runs=()
    loop_runs=()
    for ((round = 1; round <= rounds; round++)); do
        monitors=()
        in_terminal "htop -d 20"
        htop_pid=$started
        in_terminal "btop"
        btop_pid=$started
        "$loop" &
        loop_pid=$!
        monitors+=("$loop_pid")
        # Past their start-up.
        sleep 6
        h0=$(cpu_ticks "$htop_pid")
        b0=$(cpu_ticks "$btop_pid")
        l0=$(cpu_ticks "$loop_pid")
        sleep "$seconds"
        h1=$(cpu_ticks "$htop_pid")
        b1=$(cpu_ticks "$btop_pid")
        l1=$(cpu_ticks "$loop_pid")
        htop_runs+=("$(per_minute $((h1 - h0)))")
        btop_runs+=("$(per_minute $((b1 - b0)))")
        loop_runs+=("$(per_minute $((l1 - l0)))")
        printf '+%4d idle, round %d: htop %s, btop %s, Pelmora %s CPU s/min (load %s, %d processes)\n' "$size" \
            "$round" "${htop_runs[-1]}" "${btop_runs[-1]}" "${loop_runs[-1]}" "$(cut -d' ' -f1 /proc/loadavg)" \
            "$(ls -d /proc/[0-9]* 2> /dev/null | wc -l)"
        for pid in "${monitors[@]}"; do
            kill "$pid" 2> /dev/null || true
        done
        wait "${monitors[@]}" 2> /dev/null || true
    done
    h=$(median "${htop_runs[@]}")
    b=$(median "${btop_runs[@]}")
    l=$(median "${loop_runs[@]}")
    awk -v n="$size" -v h="$h" -v b="$b" -v l="$l" 'BEGIN {
        printf "+%4d idle, median: htop %.2f, btop %.2f, Pelmora %.2f CPU s/min; Pelmora/btop %.2f, Pelmora/htop %.2f\n",
            n, h, b, l, (b > 0 ? l / b : 0), (h > 0 ? l / h : 0) }'
    for pid in "${idle[@]}"; do
        kill -9 "$pid" 2> /dev/null || true
    done
    # A bare wait would wait for the base load too.
    if [ ${#idle[@]} -gt 0 ]; then
        wait "${idle[@]}" 2> /dev/null || true
    fi
    idle=()
done
