#!/usr/bin/env bash
# Sets up, builds and runs every test, under AddressSanitizer and UBSan. The sanitizer build only: a
# second, plain build would take CI past its time.
set -euo pipefail
cd "$(dirname "$0")/.."
# The compositors the desktop tests run against, with a Wayland terminal and Qt's Wayland platform for
# their windows: peers of the tests only, never needed to run Pelmora. GNOME Shell is none: its install
# would add as much again as KWin's (near 6 minutes), so a scripted shell stands in for it.
bash scripts/setup.sh sway foot kwin-wayland qt6-wayland

bash scripts/build.sh build-asan -DPELMORA_SANITIZE=ON -DPELMORA_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
