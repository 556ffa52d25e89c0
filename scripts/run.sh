#!/usr/bin/env bash
# Sets up, builds and starts Pelmora. Extra arguments go to the program ("-demo YES").
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DPELMORA_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release
if [ -x build/app/pelmora ]; then
    exec build/app/pelmora "$@"
fi
echo "Pelmora's libraries are built; the application itself is not there yet."
