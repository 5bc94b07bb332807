#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A longer fuzz campaign on one target, in the sanitizer build that scripts/test.sh makes:
#
#   fuzz/campaign.sh <target> <time>           fuzz for that long: 600, 600s, 90m or 2h
#   fuzz/campaign.sh <target> <count> runs     stop after that many executions
#
# Targets: serial, serial_session, hid, hid_session, version, codepoints, hexedit, profile (a
# <name>_session target takes <name>'s corpus, regressions and input cap). The build tree is
# $VIREO_SANITIZE_BUILD (default: build-sanitize). Extra libFuzzer options can follow, e.g.
# -jobs=2 -workers=2.
# New inputs collect in <build>/fuzz/campaign/<target>/ and stay for the next campaign;
# a finding lands in <build>/fuzz/artifacts/ and fails the script. Keep each finding as a
# named file in fuzz/regressions/<target>/ once it is fixed: every fuzz test replays it.
# libFuzzer's final statistics (stat::number_of_executed_units: executions) end the output.
# The window targets run a whole exchange per input, so their inputs are capped by default
# (serial 1024 bytes, HID 320: five reports, hex editor 128: about fifty keys); longer
# inputs are what the fault tests cover. A -max_len=<n> given here wins. A <link>_session
# target shares the corpus, regressions and cap of <link>.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VIREO_SANITIZE_BUILD:-$root/build-sanitize}

usage() {
    sed -n '2,17p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit 2
}
(($# >= 2)) || usage
target=$1
amount=$2
shift 2
limit=()
if (($# > 0)) && [[ $1 == runs ]]; then
    shift
    [[ $amount =~ ^[0-9]+$ ]] || usage
    limit=(-runs="$amount")
else
    case $amount in
    *[0-9]s | *[0-9]) seconds=${amount%s} ;;
    *[0-9]m) seconds=$((${amount%m} * 60)) ;;
    *[0-9]h) seconds=$((${amount%h} * 3600)) ;;
    *) usage ;;
    esac
    [[ $seconds =~ ^[0-9]+$ ]] || usage
    limit=(-max_total_time="$seconds")
fi
corpus=${target%_session}
case $corpus in
serial) limit+=(-max_len=1024) ;;
hid) limit+=(-max_len=320) ;;
hexedit) limit+=(-max_len=128) ;;
esac

binary=$build/fuzz/fuzz_$target
if [[ ! -x $binary ]]; then
    echo "no $binary: build the sanitizer tree first (bash scripts/test.sh)" >&2
    exit 2
fi
found=$build/fuzz/campaign/$target
mkdir -p "$found" "$build/fuzz/artifacts" "$build/fuzz/home/runtime"
chmod 700 "$build/fuzz/home/runtime"

# The same surroundings as the fuzz tests: offscreen, a private settings store,
# leak reports only for our code.
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
export XDG_RUNTIME_DIR=$build/fuzz/home/runtime
export HOME=$build/fuzz/home/campaign-$target XDG_CONFIG_HOME=$build/fuzz/home/campaign-$target/config
# Allocation stacks are kept to their call site: unwound through the system's Qt libraries
# (built without frame pointers) deeper frames are mostly junk, nearly every stack is new,
# and ASan keeps them all (about 85 MB per million inputs, which reads as growth). The fuzz
# tests keep whole stacks for replaying a finding; options the caller sets win.
export ASAN_OPTIONS=quarantine_size_mb=32:malloc_context_size=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}
export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

exec "$binary" "${limit[@]}" -timeout=1 -rss_limit_mb=512 -malloc_limit_mb=256 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz/artifacts/$target-" "$@" \
    "$found" "$root/fuzz/corpus/$corpus" "$root/fuzz/regressions/$corpus"
