#!/usr/bin/env bash
# Installs the Debian packages Pelmora needs to build, run and test; does nothing when all are there.
# Packages named as arguments (the tests' peers) come without their recommendations, which for a
# compositor are a whole desktop.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config git
    libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev libicu-dev libplist-dev
    qt6-base-dev qt6-svg-dev qcoro-qt6-dev
    libxcb1-dev libxcb-ewmh-dev libxcb-res0-dev libwayland-dev
    xvfb xauth openbox xdotool x11-utils dunst dbus dbus-x11 at-spi2-core libnotify-bin fonts-dejavu-core
    desktop-file-utils shared-mime-info
)

# One query for all of them: asking package by package takes seconds.
mapfile -t installed < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" "$@" 2>/dev/null |
    awk '$1 == "ii" { print $2 }')
missing=()
for p in "${packages[@]}"; do
    [[ " ${installed[*]} " == *" $p "* ]] || missing+=("$p")
done
missingPeers=()
for p in "$@"; do
    [[ " ${installed[*]} " == *" $p "* ]] || missingPeers+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missingPeers[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]} ${missingPeers[*]}"
"${sudo[@]}" apt-get update
if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}"
fi
if [ ${#missingPeers[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missingPeers[@]}"
fi
