#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints every benchmark figure of the program in one run, each next to its floor
# or target:
#   - start-up: from start to "Config read" of `vireocfg --port <pty>` against vireo-emu,
#     with a warm and with a fresh (empty) settings folder, next to two floors: a minimal
#     Qt Widgets program that shows a 482 x 462 main window and quits
#     (bench/minimal_window.cpp), and the program's form alone in that window
#     (bench/form_window.cpp), which nothing in the form can beat; goal: at most 1.10 times
#     the form alone;
#   - peak memory (max RSS) of the same runs; goal: at most 1.05 times the form alone;
#   - CPU used per minute while idle and connected, on each link; under 1 % of one core;
#   - the HID exchange figures (bench/run_hid_bench.sh).
#
#   bench/run.sh [--build <dir>] [--runs <n>] [--idle <seconds>] [--hid-runs <n>] [--startup-only]
#     --build     build directory (default ./build; configured and built as needed)
#     --runs      start-up runs of each program; figures are medians (default 10)
#     --idle      length of each idle CPU window in seconds (default 20)
#     --hid-runs  runs of each HID exchange (default 3)
#     --startup-only  the start-up figures alone
#
# Every program runs offscreen (QT_QPA_PLATFORM=offscreen), in English, with its own
# settings and runtime folders. Start-up is timed by bench_launch from just before
# fork() to the moment the program marks itself started: vireocfg through the
# preloaded probe (libpreload_configread.so) when its status bar shows "Config read",
# the minimal and form programs by themselves after their window's first paint. All
# then quit; the time to their exit and their CPU time are printed as well.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
runs=10
idle=20
hid_runs=3
startup_only=0
while (($#)); do
    case $1 in
    --build) build=$(realpath -m "$2"); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    --hid-runs) hid_runs=$2; shift 2 ;;
    --startup-only) startup_only=1; shift ;;
    *) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" vireocfg vireo-emu hidapi_emu_preload hid_exchange \
    minimal_window form_window bench_launch preload_configread >/dev/null

program=$build/src/vireocfg
emulator=$build/emulator/vireo-emu
minimal=$build/bench/minimal_window
form=$build/bench/form_window
launch=$build/bench/bench_launch
probe=$build/bench/libpreload_configread.so
hidemu=$build/emulator/libhidapi-emu.so
limit_s=30

work=$(mktemp -d)
emulator_pid=
program_pid=
cleanup() {
    local pid
    for pid in $program_pid $emulator_pid; do
        if kill "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config" "$work/runtime"
: >"$work/programs.log"
chmod 700 "$work/runtime"
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export LC_ALL=C.UTF-8 LANGUAGE=
export VIREO_BENCH_MARK=$work/mark

# Starts vireo-emu with the given options; sets emulator_pid and emulator_port.
start_emulator() {
    # Made here, not by the background job, so that the wait below never finds it missing.
    : >"$work/emulator.out"
    "$emulator" "$@" >>"$work/emulator.out" 2>/dev/null &
    emulator_pid=$!
    local tries
    for ((tries = 0; tries < 200; tries++)); do
        if [[ $(wc -l <"$work/emulator.out") -ge 1 ]]; then
            emulator_port=$(head -n 1 "$work/emulator.out")
            return 0
        fi
        sleep 0.05
    done
    echo "vireo-emu printed no port" >&2
    exit 1
}

stop_emulator() {
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
    emulator_pid=
}

# One measured start; appends "<mark ms> <exit ms> <CPU ms> <max RSS KiB> <status>" to the file $1.
measure_minimal() {
    "$launch" "$limit_s" "$minimal" >>"$1" 2>>"$work/programs.log"
}
measure_form() {
    "$launch" "$limit_s" "$form" >>"$1" 2>>"$work/programs.log"
}
# A start that ends at a message box (the probe prints it and ends the program) is made
# again, twice at most, and counted: the pseudo-terminal's lock file may be held by some
# other process that used the same pts number.
repeated=0
measure_vireocfg() {
    local attempt line
    for ((attempt = 0; attempt < 3; attempt++)); do
        start_emulator
        line=$(VIREO_BENCH_PRELOAD=$probe "$launch" "$limit_s" "$program" --port "$emulator_port" \
            2>>"$work/programs.log")
        stop_emulator
        [[ ${line%% *} != -1.00 ]] && break
        repeated=$((repeated + 1))
    done
    echo "$line" >>"$1"
}

# "<median> <min>" of column $2 of file $1.
stats() {
    sort -g -k "$2,$2" "$1" | awk -v c="$2" '
        { v[NR] = $c }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1] }'
}

# Fails when a start did not reach its mark or did not end with exit code 0.
check_runs() {
    if awk '$1 < 0 || $5 != 0 { bad = 1 } END { exit !bad }' "$1"; then
        echo "$2: a run failed (mark ms, exit ms, CPU ms, max RSS KiB, status):" >&2
        cat "$1" >&2
        echo "what the programs printed:" >&2
        cat "$work/programs.log" >&2
        exit 1
    fi
}

verdict() { # value limit -> "ok" when value <= limit
    awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l ? "ok" : "OVER") }'
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
echo "vireocfg benchmarks  $(date -u '+%Y-%m-%d %H:%M UTC')  build: ${build_type:-default} ($build)"
echo "$(nproc) cores, load average at start: $(load)"

# ---------------------------------------------------------------------------
echo
echo "Start-up and peak memory, offscreen, $runs paired runs"
# A fresh start finds an empty settings folder; a warm one the folder its predecessor left
# ($work/config, the XDG_CONFIG_HOME of every run).
fresh_config=$work/fresh-config
measure_fresh() {
    rm -rf "$fresh_config"
    mkdir -p "$fresh_config"
    XDG_CONFIG_HOME=$fresh_config measure_vireocfg "$1"
}
# One discarded start of each fills the page cache and the warm settings folder.
measure_minimal /dev/null
measure_form /dev/null
measure_vireocfg /dev/null
measure_fresh /dev/null
for name in minimal form warm fresh; do
    : >"$work/$name.txt"
done
for ((run = 0; run < runs; run++)); do
    # Interleaved, so that a change of load weighs on all alike; each line of a file pairs with
    # the same line of the others.
    measure_minimal "$work/minimal.txt"
    measure_form "$work/form.txt"
    measure_vireocfg "$work/warm.txt"
    measure_fresh "$work/fresh.txt"
done
check_runs "$work/minimal.txt" "minimal window"
check_runs "$work/form.txt" "form alone"
check_runs "$work/warm.txt" "vireocfg (warm settings)"
check_runs "$work/fresh.txt" "vireocfg (fresh settings)"

# One row of medians (minima): label, unit, column, KiB shown as MiB.
row() {
    local label=$1 unit=$2 column=$3 scale=${4:-1} name median minimum line
    line=$(printf '%-28s' "$label")
    for name in minimal form warm fresh; do
        read -r median minimum < <(stats "$work/$name.txt" "$column")
        line+=$(awk -v m="$median" -v n="$minimum" -v s="$scale" -v u="$unit" \
            'BEGIN { printf " %7.1f (%5.1f) %-3s", m / s, n / s, u }')
    done
    echo "$line"
}

printf '%-28s %19s %19s %19s %19s\n' "" "minimal window" "form alone" "vireocfg warm" "vireocfg fresh"
row "start to shown/Config read" ms 1
row "start to exit" ms 2
row "CPU time, user + system" ms 3
row "peak memory (max RSS)" MiB 4 1024
echo "(median (minimum); timed from fork: the windows to their first paint, vireocfg --port to \"Config"
echo " read\" on the status bar, with the settings folder of the previous start (warm) or an empty one"
echo " (fresh). The form alone is the program's form in the minimal window, without icon font, link or"
echo " settings: bench/form_window.cpp)"

# Median of the per-run ratios of column $3 of files $1 / $2 (line n of one pairs with line n of the
# other), then the ratio of the medians.
paired_ratio() {
    paste -d' ' "$1" "$2" | awk -v c="$3" '{ print $(c + 5) / $c }' | sort -g | awk '
        { v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
median_ratio() {
    local a b
    read -r a _ < <(stats "$1" "$3")
    read -r b _ < <(stats "$2" "$3")
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }'
}

# Goals against the form alone, the floor nothing in the form can beat.
time_goal=1.10
rss_goal=1.05
goals_held=yes
echo
printf '%-26s %18s %18s   %s\n' "vireocfg / floor" "minimal window" "form alone" "goal vs form alone"
# CPU time has no goal; the load of the machine disturbs it less than the time to "Config read".
for settings in warm fresh; do
    for measure in "time:1:$time_goal" "peak RSS:4:$rss_goal" "CPU time:3:"; do
        IFS=: read -r what column goal <<<"$measure"
        by_minimal=$(paired_ratio "$work/minimal.txt" "$work/$settings.txt" "$column")
        by_minimal_medians=$(median_ratio "$work/minimal.txt" "$work/$settings.txt" "$column")
        by_form=$(paired_ratio "$work/form.txt" "$work/$settings.txt" "$column")
        by_form_medians=$(median_ratio "$work/form.txt" "$work/$settings.txt" "$column")
        printf '%-26s %8.3f (%6.3f) %8.3f (%6.3f)' "$settings settings, $what" "$by_minimal" \
            "$by_minimal_medians" "$by_form" "$by_form_medians"
        if [[ -n $goal ]]; then
            held=$(verdict "$by_form" "$goal")
            [[ $held == ok ]] || goals_held=no
            printf '   <= %.2f %s' "$goal" "$held"
        fi
        echo
    done
done
form_by_minimal=$(paired_ratio "$work/minimal.txt" "$work/form.txt" 1)
form_rss_by_minimal=$(paired_ratio "$work/minimal.txt" "$work/form.txt" 4)
printf '%-26s %8.3f time, %.3f peak RSS\n' "form alone / minimal" "$form_by_minimal" "$form_rss_by_minimal"
echo "(median of the $runs paired ratios (ratio of the medians))"
echo "start-up goals (time <= $time_goal x, peak RSS <= $rss_goal x the form alone, warm and fresh): $(
    [[ $goals_held == yes ]] && echo "held" || echo "NOT held")"
if ((repeated > 0)); then
    echo "$repeated start(s) of vireocfg ended at a message box and were made again:"
    grep -F "message box" "$work/programs.log" | sort | uniq -c
fi
if ((startup_only)); then
    echo
    echo "load average at end: $(load)"
    exit 0
fi

# ---------------------------------------------------------------------------
echo
echo "CPU while idle and connected, over $idle s after the first read, scaled to one minute"
ticks_per_s=$(getconf CLK_TCK)

# User plus system clock ticks of process $1, all threads.
cpu_ticks() {
    local stat fields
    stat=$(<"/proc/$1/stat")
    read -ra fields <<<"${stat##*) }"
    echo $((fields[11] + fields[12]))
}

# Runs the program (with the environment and arguments given) until "Config read",
# settles a second, then measures its CPU time over the idle window.
idle_cpu() {
    local label=$1
    shift
    rm -f "$VIREO_BENCH_MARK"
    env VIREO_BENCH_STAY=1 "$@" >/dev/null 2>>"$work/programs.log" &
    program_pid=$!
    local tries
    for ((tries = 0; tries < 400; tries++)); do
        [[ -s $VIREO_BENCH_MARK ]] && break
        sleep 0.05
    done
    if [[ ! -s $VIREO_BENCH_MARK ]]; then
        echo "$label: no \"Config read\" within 20 s; what the programs printed:" >&2
        cat "$work/programs.log" >&2
        exit 1
    fi
    sleep 1
    local before after start end
    before=$(cpu_ticks "$program_pid")
    start=$(date +%s%N)
    sleep "$idle"
    after=$(cpu_ticks "$program_pid")
    end=$(date +%s%N)
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=
    awk -v t=$((after - before)) -v hz="$ticks_per_s" -v ns=$((end - start)) -v label="$label" 'BEGIN {
        s = t / hz; window = ns / 1e9
        pct = s / window * 100
        printf "%-44s %8.0f ms/min %7.3f %% of one core   < 1 %%  %s\n", label, s / window * 60000, pct, (pct < 1 ? "ok" : "OVER")
    }'
}

start_emulator
idle_cpu "serial (vireo-emu, no card scans)" LD_PRELOAD="$probe" "$program" --port "$emulator_port"
stop_emulator
start_emulator --scan 04A1B2C3D4 --scan-every 3000
idle_cpu "serial (vireo-emu, a card every 3 s)" LD_PRELOAD="$probe" "$program" --port "$emulator_port"
stop_emulator
idle_cpu "HID (preloaded hidapi stand-in, 50 ms poll)" LD_PRELOAD="$hidemu:$probe" VIREO_EMU_HID=ABC123=2.9m "$program"
echo "(the HID stand-in answers inside the program's own process; its share is included)"

# ---------------------------------------------------------------------------
echo
bash "$root/bench/run_hid_bench.sh" "$build" "$hid_runs" "$idle"

echo
echo "load average at end: $(load)"
