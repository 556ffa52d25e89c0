#!/usr/bin/env bash
# Sets up, builds and runs every test, under AddressSanitizer and UBSan, with warnings as errors. The
# sanitizer build only: a second, plain build would take CI past its time. Afterwards, no desktop peer
# the tests started may still run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests

bash scripts/build.sh build-asan -DPELMORA_SANITIZE=ON -DPELMORA_BENCH=ON -DPELMORA_WERROR=ON

# Every process the tests start carries this mark in its environment, so that what they leave behind
# can be told from the desktop's own compositor, X server or bus.
export PELMORA_TEST_RUN="$$-$(date +%s%N)"
# Named as /proc/PID/comm names them, cut at 15 characters: the accessibility bus's launcher and registry.
peers=(sway Xwayland kwin_wayland Xvfb openbox dunst dbus-daemon foot pelmora at-spi-bus-laun at-spi2-registr)
# The peers of this run that still run, as "name (pid)".
leftPeers() {
    local environ pid name state
    for environ in $(grep -lszx "PELMORA_TEST_RUN=$PELMORA_TEST_RUN" /proc/[0-9]*/environ); do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        name=$(cat "/proc/$pid/comm" 2>/dev/null) || continue
        state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1) || continue
        [ "$state" != Z ] && [[ " ${peers[*]} " == *" $name "* ]] && echo "$name ($pid)"
    done
    return 0
}

failed=0
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" || failed=1

# Each test binary once more as a whole, in one process, as a developer runs it: a test that leaves
# something behind (a timer, a child, a bus name) fails the tests after it here, where ctest's process
# per test would hide it.
binaries=(build-asan/tests/core_tests build-asan/tests/app/app_tests build-asan/tests/app/ui_tests)
pids=()
for binary in "${binaries[@]}"; do
    QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled: "$binary" --gtest_brief=1 \
        >"$binary.whole.log" 2>&1 &
    pids+=($!)
done
for i in "${!binaries[@]}"; do
    if wait "${pids[$i]}"; then
        echo "${binaries[$i]}: every test passed, run whole"
    else
        echo "${binaries[$i]}: failed when run whole:"
        cat "${binaries[$i]}.whole.log"
        failed=1
    fi
done

# A peer in its last moments is given a few seconds; one still there after them was left behind, and is
# ended so that it does not run on for hours.
for _ in $(seq 50); do
    [ -z "$(leftPeers)" ] && break
    sleep 0.2
done
left=$(leftPeers)
if [ -n "$left" ]; then
    echo "These desktop peers the tests started outlived them (now ended):" $left
    for pid in $(sed 's/.*(\(.*\))/\1/' <<<"$left"); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    failed=1
else
    echo "No desktop peer the tests started outlived them."
fi
exit "$failed"
