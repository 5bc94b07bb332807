#!/usr/bin/env bash
# Installs what is missing, builds the program into ./build and starts it.
#   - No Vireo reader attached (USB 0483:a26a): the program talks to the bundled
#     emulator, vireo-emu, on a pseudo-terminal.
#   - No display: the program runs under Xvfb, a screenshot is saved and its path
#     printed, and the program is closed again.
# Arguments are passed on to the program, e.g. scripts/run.sh --force-dark -l ru
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
program="$build/src/vireocfg"
emulator="$build/emulator/vireo-emu"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" --target vireocfg vireo-emu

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

# Waits up to ten seconds for a condition given as a command.
wait_for() {
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

arguments=("$@")
if reader_attached; then
    echo "Vireo reader attached: connecting to it."
else
    "$emulator" >"$workdir/emulator.out" &
    started+=($!)
    has_port() { [[ -s "$workdir/emulator.out" ]]; }
    if ! wait_for has_port; then
        echo "The emulator did not start." >&2
        exit 1
    fi
    port=$(head -n 1 "$workdir/emulator.out")
    echo "No Vireo reader attached: using the emulator on $port."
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
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
started+=($!)
has_display() { [[ -S /tmp/.X11-unix/X$display ]]; }
if ! wait_for has_display; then
    echo "Xvfb did not start:" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
fi

DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$program" "${arguments[@]}" &
app=$!
started=("$app" "${started[@]}")
# Time for the window to appear and the first read of the settings to finish.
sleep 4
if ! kill -0 "$app" 2>/dev/null; then
    # Ended by itself (--help, --version, no reader, ...): nothing to take a picture of.
    status=0
    wait "$app" || status=$?
    exit "$status"
fi
screenshot="$build/vireocfg-screenshot.png"
import -display ":$display" -window root "$screenshot"
echo "Screenshot: $screenshot"
