#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints how soon `vireoctl scan` prints a HID reader's card after its last key event, on a
# umockdev bed (bench/scan_latency.cpp); goal: a median of at most 5 ms. A card without Return
# ends by its 200 ms pause, by design, and is not timed here.
#
#   bench/run_scan_bench.sh [--build <dir>] [--cards <n>]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
cards=50
while (($#)); do
    case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --cards) cards=$2; shift 2 ;;
    *) echo "usage: $0 [--build <dir>] [--cards <n>]" >&2; exit 2 ;;
    esac
done
cmake --build "$build" -j 2 --target vireoctl scan_latency >/dev/null
echo "vireoctl scan on a HID reader's keyboard (umockdev bed)"
umockdev-wrapper "$build/bench/scan_latency" "$build/src/ctl/vireoctl" "$cards"
