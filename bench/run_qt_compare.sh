#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up to "Config read" and peak memory of the program built on Qt 5 and on Qt 6, in
# alternate runs of one session (so that a change of load weighs on both alike): `vireocfg
# --port <pty>` against vireo-emu, offscreen, warm settings, as bench/run.sh measures it.
#
#   bench/run_qt_compare.sh [--qt5 <build dir>] [--qt6 <build dir>] [--runs <n>]
#     --qt5, --qt6  the two trees (default ./build and ./build-qt6; configured and built as needed)
#     --runs        runs of each (default 20); figures are medians, with the minima
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
qt5=$root/build
qt6=$root/build-qt6
runs=20
while (($#)); do
    case $1 in
    --qt5) qt5=$(realpath -m "$2"); shift 2 ;;
    --qt6) qt6=$(realpath -m "$2"); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done

for tree in qt5 qt6; do
    dir=${!tree}
    if [[ ! -f $dir/build.ninja ]]; then
        cmake -S "$root" -B "$dir" -G Ninja -DVIREO_QT_MAJOR="${tree#qt}" >/dev/null
    fi
    ninja -C "$dir" vireocfg vireo-emu bench_launch preload_configread >/dev/null
done

work=$(mktemp -d)
emulator_pid=
cleanup() {
    if [[ -n $emulator_pid ]]; then
        kill "$emulator_pid" 2>/dev/null || true
        wait "$emulator_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export LC_ALL=C.UTF-8 LANGUAGE=
export VIREO_BENCH_MARK=$work/mark
limit_s=30

# measure <tree dir> <file>: one start to "Config read" against a new emulator; appends
# "<mark ms> <exit ms> <CPU ms> <max RSS KiB> <status>" (bench_launch's line) to the file.
measure() {
    local dir=$1 tries line
    : >"$work/emulator.out"
    "$dir/emulator/vireo-emu" >>"$work/emulator.out" 2>/dev/null &
    emulator_pid=$!
    for ((tries = 0; tries < 200; tries++)); do
        [[ -s $work/emulator.out ]] && break
        sleep 0.05
    done
    line=$(VIREO_BENCH_PRELOAD=$dir/bench/libpreload_configread.so "$dir/bench/bench_launch" "$limit_s" \
        "$dir/src/vireocfg" --port "$(head -n 1 "$work/emulator.out")" 2>>"$work/programs.log")
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
    emulator_pid=
    echo "$line" >>"$2"
}

# "<median> <min>" of column $2 of file $1.
stats() {
    sort -g -k "$2,$2" "$1" | awk -v c="$2" '
        { v[NR] = $c }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1] }'
}

echo "vireocfg on Qt 5 and Qt 6  $(date -u '+%Y-%m-%d %H:%M UTC')  $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
# One discarded start of each fills the page cache and the settings folder.
measure "$qt5" /dev/null
measure "$qt6" /dev/null
: >"$work/qt5.txt"
: >"$work/qt6.txt"
for ((run = 0; run < runs; run++)); do
    measure "$qt5" "$work/qt5.txt"
    measure "$qt6" "$work/qt6.txt"
done
for tree in qt5 qt6; do
    if awk '$1 < 0 || $5 != 0 { bad = 1 } END { exit !bad }' "$work/$tree.txt"; then
        echo "$tree: a run failed:" >&2
        cat "$work/$tree.txt" "$work/programs.log" >&2
        exit 1
    fi
done

printf '%-8s %24s %24s %22s\n' "" "to \"Config read\" (min)" "CPU (min)" "peak RSS (min)"
for tree in qt5 qt6; do
    read -r time time_min < <(stats "$work/$tree.txt" 1)
    read -r cpu cpu_min < <(stats "$work/$tree.txt" 3)
    read -r rss rss_min < <(stats "$work/$tree.txt" 4)
    printf '%-8s %13.1f ms (%5.1f) %13.1f ms (%5.1f) %11.1f MiB (%4.1f)\n' "Qt ${tree#qt}" "$time" "$time_min" \
        "$cpu" "$cpu_min" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$(awk -v k="$rss_min" 'BEGIN { print k / 1024 }')"
done
read -r t5 _ < <(stats "$work/qt5.txt" 1)
read -r t6 _ < <(stats "$work/qt6.txt" 1)
read -r r5 _ < <(stats "$work/qt5.txt" 4)
read -r r6 _ < <(stats "$work/qt6.txt" 4)
awk -v a="$t5" -v b="$t6" -v c="$r5" -v d="$r6" \
    'BEGIN { printf "Qt 6 / Qt 5: %+.0f %% time, %+.0f %% peak RSS (medians of %s alternate runs each)\n", (b / a - 1) * 100, (d / c - 1) * 100, "'"$runs"'" }'
