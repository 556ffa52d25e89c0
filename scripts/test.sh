#!/usr/bin/env bash
# Sets up, builds and runs every test. With --sanitize they run once more under AddressSanitizer and
# UBSan, which more than doubles the time: CI runs the plain build only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
bash scripts/build.sh build -DPELMORA_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${1:-}" = --sanitize ]; then
    bash scripts/build.sh build-asan -DPELMORA_SANITIZE=ON -DPELMORA_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs"
fi
