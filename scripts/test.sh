#!/usr/bin/env bash
# Sets up, builds and runs every test, under AddressSanitizer and UBSan. The sanitizer build only: a
# second, plain build would take CI past its time.
set -euo pipefail
cd "$(dirname "$0")/.."
# The compositors the desktop tests run against (weston as one without the foreign-toplevel protocol),
# with a Wayland terminal and Qt's Wayland platform for their windows: peers of the tests only, never
# needed to run Pelmora. GNOME Shell is none: its install
# would add as much again as KWin's (near 6 minutes), so a scripted shell stands in for it, and gjs, its
# JavaScript engine, checks that Pelmora's extension parses as the shell loads it.
bash scripts/setup.sh sway foot kwin-wayland weston qt6-wayland gjs

bash scripts/build.sh build-asan -DPELMORA_SANITIZE=ON -DPELMORA_BENCH=ON
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"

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
failed=0
for i in "${!binaries[@]}"; do
    if wait "${pids[$i]}"; then
        echo "${binaries[$i]}: every test passed, run whole"
    else
        echo "${binaries[$i]}: failed when run whole:"
        cat "${binaries[$i]}.whole.log"
        failed=1
    fi
done
exit "$failed"
