#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the HID exchange benchmark; prints its figures.
#   bench/run_hid_bench.sh [build dir] [runs] [idle seconds]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-3}
idle=${3:-10}

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" hid_exchange >/dev/null

sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$sandbox" XDG_RUNTIME_DIR="$sandbox" \
    "$build/bench/hid_exchange" "$runs" "$idle"
