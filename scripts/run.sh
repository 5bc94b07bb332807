#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the program into ./build and starts it.
#   - No Vireo reader attached (USB 0483:a26a): the program talks to the bundled
#     emulator, vireo-emu, on a pseudo-terminal.
#   - No display: the program runs under Xvfb; once it shows "Config read" a screenshot
#     of its window is saved and its path printed, and the program is closed again.
# Arguments are passed on to the program, e.g. scripts/run.sh --force-dark -l ru
# Environment (for scripts/screenshots.sh and the like):
#   VIREOCFG_BUILD=<dir>        build there instead of ./build
#   VIREOCFG_EMULATOR=1         use the emulator even when a reader is attached
#   VIREOCFG_SCREENSHOT=<file>  where the screenshot goes (default: <build>/vireocfg-screenshot.png)
#   VIREOCFG_READY_MENU=<name>  open that menu of the window (such as menuFile) for the screenshot
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VIREOCFG_BUILD:-$root/build}
program="$build/src/vireocfg"
emulator="$build/emulator/vireo-emu"
probe="$build/packaging/libvireocfg_ready_probe.so"
screenshot=${VIREOCFG_SCREENSHOT:-$build/vireocfg-screenshot.png}

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target vireocfg vireo-emu vireocfg_ready_probe

reader_attached() {
    local device
    for device in /sys/bus/usb/devices/*; do
        [[ -r "$device/idVendor" && -r "$device/idProduct" ]] || continue
        if [[ $(<"$device/idVendor") == 0483 && $(<"$device/idProduct") == a26a ]]; then
            return 0
        fi
    done
    return 1
}

# Processes started here, stopped again on the way out.
started=()
workdir=$(mktemp -d)
cleanup() {
    local pid
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$workdir"
}
trap cleanup EXIT

# Waits for a condition given as a command, polling ten times a second for up to $1 seconds.
wait_for() {
    local seconds=$1 tries
    shift
    for ((tries = 0; tries < seconds * 10; tries++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

arguments=("$@")
if [[ ${VIREOCFG_EMULATOR:-0} != 1 ]] && reader_attached; then
    echo "Vireo reader attached: connecting to it."
else
    "$emulator" >"$workdir/emulator.out" &
    started+=($!)
    has_port() { [[ -s "$workdir/emulator.out" ]]; }
    if ! wait_for 10 has_port; then
        echo "The emulator did not start." >&2
        exit 1
    fi
    port=$(head -n 1 "$workdir/emulator.out")
    if [[ ${VIREOCFG_EMULATOR:-0} == 1 ]]; then
        echo "Using the emulator on $port."
    else
        echo "No Vireo reader attached: using the emulator on $port."
    fi
    arguments+=(--port "$port")
fi

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
    status=0
    "$program" "${arguments[@]}" || status=$?
    exit "$status"
fi

# No display: a virtual one, on the first free display number.
display=99
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
started+=($!)
has_display() { [[ -S /tmp/.X11-unix/X$display ]]; }
if ! wait_for 10 has_display; then
    echo "Xvfb did not start:" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
fi

# The ready probe writes the window's id to this file once the settings are read (packaging/ready_probe.cpp).
ready="$workdir/ready"
DISPLAY=":$display" QT_QPA_PLATFORM=xcb LD_PRELOAD="$probe" VIREOCFG_READY_FILE="$ready" \
    "$program" "${arguments[@]}" &
app=$!
started=("$app" "${started[@]}")
ready_or_ended() { [[ -s $ready ]] || ! kill -0 "$app" 2>/dev/null; }
mkdir -p "$(dirname "$screenshot")"
if ! wait_for 60 ready_or_ended; then
    # Most likely a message box waits for a click; the screen shows it.
    import -display ":$display" -window root "$screenshot"
    echo "The program did not show \"Config read\" within 60 s; the screen as it is: $screenshot" >&2
    exit 1
fi
if [[ ! -s $ready ]]; then
    # Ended by itself (--help, --version, ...): nothing to take a picture of.
    status=0
    wait "$app" || status=$?
    exit "$status"
fi
if [[ -n ${VIREOCFG_READY_MENU:-} ]]; then
    # A menu is a window of its own: the part of the screen with both (packaging/ready_probe.cpp).
    import -display ":$display" -window root -crop "$(<"$ready")" +repage "$screenshot"
else
    import -display ":$display" -window "$(<"$ready")" "$screenshot"
fi
echo "Screenshot: $screenshot"
