# Sourced by the benchmarks that run the built Pelmora on a desktop of their own: a temporary folder
# ($work) that goes when the script ends with every process started in $pids and $idle, a temporary home,
# and an X server, window manager and session bus. Not run on its own.

# Exits unless each program given is there.
needs() {
    for tool in "$@"; do
        if ! command -v "$tool" > /dev/null; then
            echo "needs $tool (scripts/setup.sh installs it)" >&2
            exit 1
        fi
    done
}

work=$(mktemp -d)
pids=()
idle=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    for pid in "${idle[@]}"; do
        kill -9 "$pid" 2> /dev/null || true
    done
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Waits for a command to succeed, `--limit` tenths of a second at most (default 200).
await() {
    local limit=200
    if [ "$1" = --limit ]; then
        limit=$2
        shift 2
    fi
    for _ in $(seq "$limit"); do
        if "$@" > /dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    echo "timed out: $*" >&2
    exit 1
}

# Everything started after it (the window manager and the session bus too) keeps its files in the
# temporary home, never in the user's own. Qt runs on the plain X11 platform with its own desktop-neutral
# theme, which puts the icon in a D-Bus tray.
start_desktop() {
    home="$work/home"
    mkdir -p "$home/runtime"
    chmod 700 "$home/runtime"
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime"

    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
    pids+=("$!")
    await test -s "$work/display"
    export DISPLAY=":$(head -n 1 "$work/display")"
    openbox --sm-disable > /dev/null 2>&1 &
    pids+=("$!")
    await sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
    dbus-daemon --session --nofork --print-address=3 3> "$work/bus" > /dev/null 2>&1 &
    pids+=("$!")
    await test -s "$work/bus"
    export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")

    export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= XDG_CURRENT_DESKTOP= DESKTOP_SESSION= KDE_FULL_SESSION=
}

# That many idle processes, each a sleep named like a server or a worker (idle-KIND-N).
start_idle() {
    local kinds=(node python3 postgres worker language-server ruby) i
    for ((i = 0; i < $1; i++)); do
        (exec -a "idle-${kinds[i % 6]}-$i" sleep $((86400 + i))) &
        idle+=("$!")
    done
}

# Waits until the Pelmora started last owns its name on the session bus, `--limit` as await's.
await_pelmora() {
    await "$@" sh -c 'gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner org.pelmora.Pelmora | grep -q true'
}
