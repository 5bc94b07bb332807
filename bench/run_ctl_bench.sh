#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints how long vireoctl takes against the emulator:
#   - a full `write --force` (read, write, commit, read-back) of one HID reader (2.9m) at
#     vireoctl's pacing (5 ms polls while an answer is due) and at the window's (--poll-ms 50
#     --reply-timeout-ms 450), and of 1, 4 and 16 readers at once, on the HID stand-in and on
#     vireo-emu ptys (--port);
#   - a write that finds nothing to change (UNCHANGED) next to a `read` of the same reader, on
#     both links; goal: at most 1.1 times the read;
#   - `check` on 1, 16 and 64 readers, on both links; goal: 16 and 64 at most 1.5 times one.
# Each figure is the median wall time of the whole command (start to exit) over the runs.
#
#   bench/run_ctl_bench.sh [--build <dir>] [--runs <n>]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
runs=5
while (($#)); do
    case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--build <dir>] [--runs <n>]" >&2; exit 2 ;;
    esac
done

ctl=$build/src/ctl/vireoctl
emu=$build/emulator/vireo-emu
preload=$build/emulator/libhidapi-emu.so
[[ -x $ctl && -x $emu && -f $preload ]] || cmake --build "$build" -j 2 --target vireoctl vireo-emu hidapi_emu_preload

work=$(mktemp -d)
# The record of uncommitted readers stays in the bench's own folder.
export XDG_STATE_HOME=$work/state
emulators=()
cleanup() {
    for pid in "${emulators[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/profile.json" <<'JSON'
{ "format": "vireo-reader-profile", "schema": 1,
  "settings": { "indicators": { "led": false }, "gain": 40, "scanning": { "intervalMs": 250 },
                "output": { "formatLine": "X%UID%" } } }
JSON

# The median of the numbers on standard input.
median() { sort -n | awk '{ a[NR] = $1 } END { printf "%.3f s\n", (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# Median seconds of a vireoctl command with the given environment and arguments; fails loudly
# when a run does not succeed.
time_run() {
    local times=()
    for ((i = 0; i < runs; i++)); do
        local start end
        start=$(date +%s.%N)
        local code=0
        env "$@" >"$work/out" 2>"$work/err" || code=$?
        # 4: check found a reader that differs, which is no failure here.
        if ((code != 0 && code != 4)); then
            cat "$work/out" "$work/err" >&2
            exit 1
        fi
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
    done
    printf '%s\n' "${times[@]}" | median
}

# The first figure over the second, "1.05 x (goal <= 1.10: ok)".
ratio() {
    awk -v a="${1% s}" -v b="${2% s}" -v goal="$3" \
        'BEGIN { r = a / b; printf "%.2f x (goal <= %.2f: %s)\n", r, goal, r <= goal ? "ok" : "OVER" }'
}

hid_readers() {
    local list=()
    for ((n = 1; n <= $1; n++)); do list+=("B$n=2.9m"); done
    local IFS=,
    echo "${list[*]}"
}

# hid_run <readers> <command> [arguments...]: median seconds on that many HID readers.
hid_run() {
    local count=$1
    shift
    time_run LD_PRELOAD="$preload" VIREO_EMU_HID="$(hid_readers "$count")" \
        VIREO_EMU_STATE="$work/hid-state" "$ctl" "$@"
}

hid_write() {
    local count=$1
    shift
    hid_run "$count" write "$work/profile.json" --all --force "$@"
}

# Starts n serial readers; their --port options go to $work/ports.
start_serial() {
    local options=()
    for ((n = 1; n <= $1; n++)); do
        rm -f "$work/emu-$n"
        "$emu" --firmware 2.9m --serial "S$n" --state "$work/serial-$n" >"$work/emu-$n" 2>/dev/null &
        emulators+=($!)
        while [[ ! -s $work/emu-$n ]]; do sleep 0.05; done
        options+=(--port "$(head -1 "$work/emu-$n")")
    done
    echo "${options[*]}" >"$work/ports"
}

stop_serial() {
    for pid in "${emulators[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    emulators=()
}

echo "vireoctl write --force (a full write), median of $runs runs (seconds, start to exit)"
printf '  %-44s %s\n' "1 HID reader, vireoctl pacing (5 ms polls)" "$(hid_write 1)"
printf '  %-44s %s\n' "1 HID reader, window pacing (50 ms polls)" \
    "$(hid_write 1 --poll-ms 50 --reply-timeout-ms 450)"
for count in 1 4 16; do
    printf '  %-44s %s\n' "$count HID reader(s) at once" "$(hid_write "$count")"
done
for count in 1 4 16; do
    start_serial "$count"
    # shellcheck disable=SC2046 # the port options are words
    printf '  %-44s %s\n' "$count serial reader(s) at once (vireo-emu)" \
        "$(time_run "$ctl" write "$work/profile.json" --all --force $(cat "$work/ports"))"
    stop_serial
done

echo
echo "A write that changes nothing (UNCHANGED) next to a read of the same reader"
read_hid=$(hid_run 1 read --device B1)
unchanged_hid=$(hid_run 1 write "$work/profile.json" --all)
printf '  %-44s %s\n' "HID: read" "$read_hid" "HID: UNCHANGED write" "$unchanged_hid"
printf '  %-44s %s\n' "HID: UNCHANGED write / read" "$(ratio "$unchanged_hid" "$read_hid" 1.1)"
start_serial 1
# shellcheck disable=SC2046 # the port options are words
{
    time_run "$ctl" write "$work/profile.json" --all $(cat "$work/ports") >/dev/null
    read_serial=$(time_run "$ctl" read --device S1 $(cat "$work/ports"))
    unchanged_serial=$(time_run "$ctl" write "$work/profile.json" --all $(cat "$work/ports"))
}
stop_serial
printf '  %-44s %s\n' "serial: read" "$read_serial" "serial: UNCHANGED write" "$unchanged_serial"
printf '  %-44s %s\n' "serial: UNCHANGED write / read" "$(ratio "$unchanged_serial" "$read_serial" 1.1)"

echo
echo "vireoctl check on many readers at once"
for link in HID serial; do
    one=
    for count in 1 16 64; do
        if [[ $link == HID ]]; then
            figure=$(hid_run "$count" check "$work/profile.json" --all)
        else
            start_serial "$count"
            # shellcheck disable=SC2046 # the port options are words
            figure=$(time_run "$ctl" check "$work/profile.json" --all $(cat "$work/ports"))
            stop_serial
        fi
        [[ -n $one ]] || one=$figure
        line="$figure"
        ((count == 1)) || line="$figure, $(ratio "$figure" "$one" 1.5)"
        printf '  %-44s %s\n' "$count $link reader(s)" "$line"
    done
done
