#!/usr/bin/env bash
# Installs the Debian packages Pelmora needs to build, run and test; does nothing when all are there.
# With --tests, also the desktop peers the tests run against; packages named as further arguments come
# along. Both come without their recommendations, which for a compositor are a whole desktop. While
# another package manager holds apt's lock (unattended upgrades, PackageKit, a second apt), it waits.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config git
    libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev libicu-dev libplist-dev
    qt6-base-dev qt6-svg-dev qcoro-qt6-dev
    libxcb1-dev libxcb-ewmh-dev libxcb-res0-dev libwayland-dev
    xvfb xauth openbox xdotool x11-utils dunst dbus dbus-x11 libnotify-bin fonts-dejavu-core
    desktop-file-utils shared-mime-info
)
extras=()
if [ "${1:-}" = --tests ]; then
    shift
    # The compositors the desktop tests run against (weston as one without the foreign-toplevel
    # protocol), with a Wayland terminal and Qt's Wayland platform for their windows, and the
    # accessibility bus's launcher: never needed to run Pelmora. GNOME Shell is none: its install would add as much
    # again as KWin's (near 6 minutes), so a scripted shell stands in for it, and gjs, its JavaScript
    # engine, checks that Pelmora's extension parses as the shell loads it. libfaketime steps the wall
    # clock of one program, as a time sync would. strace counts what the window's thread opens
    # (bench/window_thread.sh).
    extras=(sway foot kwin-wayland weston qt6-wayland gjs at-spi2-core faketime strace)
fi
extras+=("$@")

# One query for all of them: asking package by package takes seconds.
mapfile -t installed < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" "${extras[@]}" 2>/dev/null |
    awk '$1 == "ii" { print $2 }')
missing=()
for p in "${packages[@]}"; do
    [[ " ${installed[*]} " == *" $p "* ]] || missing+=("$p")
done
missingExtras=()
for p in "${extras[@]}"; do
    [[ " ${installed[*]} " == *" $p "* ]] || missingExtras+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missingExtras[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# dpkg's lock is waited for by apt itself, for up to 10 minutes.
aptGet=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
echo "Installing: ${missing[*]} ${missingExtras[*]}"
# The lock of the package lists is not: the update is tried again while another holds it (its message
# read in English).
deadline=$((SECONDS + 600))
until output=$("${sudo[@]}" env LC_ALL=C apt-get -o DPkg::Lock::Timeout=600 update 2>&1); do
    if [[ $output != *"Could not get lock"* ]] || [ $SECONDS -ge $deadline ]; then
        printf '%s\n' "$output" >&2
        exit 1
    fi
    [ -n "${waiting:-}" ] || echo "Waiting for another package manager to finish..."
    waiting=1
    sleep 5
done
printf '%s\n' "$output"
if [ ${#missing[@]} -gt 0 ]; then
    "${aptGet[@]}" install -y "${missing[@]}"
fi
if [ ${#missingExtras[@]} -gt 0 ]; then
    "${aptGet[@]}" install -y --no-install-recommends "${missingExtras[@]}"
fi
