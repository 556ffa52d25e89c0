#!/usr/bin/env bash
# Sets up, builds and starts Pelmora from the build folder. Extra arguments go to the program
# ("-demo YES", rules files to import), from the folder this was started in.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
# A warning is shown and the build goes on; in CI it is an error.
werror=OFF
[ -z "${CI:-}" ] || werror=ON
# Configured once; the build itself configures again when a CMake file changed.
if ! grep -qs '^CMAKE_BUILD_TYPE:STRING=Release$' "$root/build/CMakeCache.txt" ||
    ! grep -qs '^PELMORA_SANITIZE:BOOL=OFF$' "$root/build/CMakeCache.txt" ||
    ! grep -qs "^PELMORA_WERROR:BOOL=$werror\$" "$root/build/CMakeCache.txt"; then
    cmake -S "$root" -B "$root/build" -G Ninja -DPELMORA_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release \
        -DPELMORA_WERROR="$werror" >/dev/null
fi
cmake --build "$root/build" --target pelmora
exec "$root/build/app/pelmora" "$@"
