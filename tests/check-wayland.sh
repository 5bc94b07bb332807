#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on Wayland: under weston's headless backend, with Qt's wayland platform and no
# fallback, it connects to the emulator on a pseudo-terminal and reads the reader's configuration
# (the ready probe sees "Config read" in the window it shows there), in English and in Russian.
#   check-wayland.sh <build dir>
set -uo pipefail

build=$(cd "$1" && pwd)
program="$build/src/vireocfg"
emulator="$build/emulator/vireo-emu"
probe="$build/packaging/libvireocfg_ready_probe.so"
work=$(mktemp -d)
started=()
cleanup() {
    local pid
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Polls a condition ten times a second for up to $1 seconds.
wait_for() {
    local seconds=$1 tries
    shift
    for ((tries = 0; tries < seconds * 10; tries++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

command -v weston >/dev/null || {
    echo "FAIL: weston is not installed (scripts/setup.sh installs it)" >&2
    exit 1
}
qt_plugins=$(qtpaths --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt5/plugins)
[[ -e $qt_plugins/platforms/libqwayland-generic.so ]] || {
    echo "FAIL: Qt's wayland platform is not installed (scripts/setup.sh installs qtwayland5)" >&2
    exit 1
}

# A compositor of its own, with no output but memory.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
socket=wayland-vireo-check
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config >"$work/weston.log" 2>&1 &
started+=($!)
has_socket() { [[ -S $XDG_RUNTIME_DIR/$socket ]]; }
if ! wait_for 20 has_socket; then
    echo "FAIL: weston did not start:" >&2
    cat "$work/weston.log" >&2
    exit 1
fi

# Each run its own emulator, as scripts/run.sh starts one per run.
for language in en ru; do
    "$emulator" >"$work/emulator-$language.out" &
    emulator_pid=$!
    started+=("$emulator_pid")
    has_port() { [[ -s $work/emulator-$language.out ]]; }
    wait_for 10 has_port || {
        echo "FAIL: the emulator did not start" >&2
        exit 1
    }
    port=$(head -n 1 "$work/emulator-$language.out")
    ready="$work/ready-$language"
    env -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland LD_PRELOAD="$probe" VIREOCFG_READY_FILE="$ready" \
        VIREOCFG_READY_QUIT=1 \
        HOME="$work/home" XDG_CONFIG_HOME="$work/config" "$program" --port "$port" -l "$language" \
        >"$work/program-$language.log" 2>&1 &
    app=$!
    # Once it has read the configuration the probe ends the program as File > Exit does.
    ended() { ! kill -0 "$app" 2>/dev/null; }
    status=0
    if ! wait_for 60 ended; then
        kill "$app" 2>/dev/null
        status=timeout
    fi
    [[ $status == timeout ]] || wait "$app" || status=$?
    if [[ ! -s $ready || $status != 0 ]]; then
        fail "$language: the program did not read the configuration on Wayland and end (status $status):"
        cat "$work/program-$language.log" >&2
    else
        echo "ok: $language: the configuration was read on Wayland"
    fi
    kill "$emulator_pid" 2>/dev/null
    wait "$emulator_pid" 2>/dev/null
done
exit $((failures > 0))
