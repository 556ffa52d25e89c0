#!/usr/bin/env bash
# Sets up, builds and runs every test, under AddressSanitizer and UBSan. The sanitizer build only: a
# second, plain build would take CI past its time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

bash scripts/build.sh build-asan -DPELMORA_SANITIZE=ON -DPELMORA_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
