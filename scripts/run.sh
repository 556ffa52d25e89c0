#!/usr/bin/env bash
# Sets up, builds and starts Pelmora from the build folder. Extra arguments go to the program
# ("-demo YES", rules files to import), from the folder this was started in.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DPELMORA_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target pelmora
exec "$root/build/app/pelmora" "$@"
