#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, then runs four passes and fails if any of them fails:
#   1. normal     ./build (g++, Qt 5.15): build everything, run the whole test suite;
#   2. qt6        ./build-qt6 (g++, Qt 6): the same on Qt 6;
#   3. sanitizer  ./build-sanitize (clang 14, AddressSanitizer, LeakSanitizer,
#                 UndefinedBehaviorSanitizer, Qt warnings fatal): the same suite;
#   4. fuzz       in the same sanitizer tree: each fuzz target replays its corpus and
#                 regression inputs, then fuzzes for $VIREO_FUZZ_SECONDS (default 25) s.
# Each pass ends with CTest's summary; the last lines say how each pass went.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fuzz_seconds=${VIREO_FUZZ_SECONDS:-25}
# Most tests spend their time waiting on the emulated readers' timers rather than on the CPU:
# four at a time still leave two cores partly idle. Each fuzz target keeps a core busy.
tests_at_once=4

bash "$root/scripts/setup.sh" || exit 1
started_all=$SECONDS

results=()
failed=0
# step <name> <command...>: runs one step, notes its time and outcome.
step() {
    local name=$1 started=$SECONDS
    shift
    echo "== $name"
    if "$@"; then
        results+=("$name: passed in $((SECONDS - started)) s")
        return 0
    fi
    results+=("$name: FAILED after $((SECONDS - started)) s")
    failed=1
    return 1
}

# The trees and suites are the presets of CMakePresets.json; run from the source folder.
cd "$root" || exit 1

# 1. The normal build and suite.
if step "normal build" bash -c "cmake --preset normal && cmake --build --preset normal"; then
    step "normal tests" ctest --preset normal -j "$tests_at_once"
fi

# 2. The same on Qt 6, so that the project outlives Qt 5 (the sanitizer and fuzz passes stay on
# the Qt that ships).
if step "qt6 build" bash -c "cmake --preset qt6 && cmake --build --preset qt6"; then
    step "qt6 tests" ctest --preset qt6 -j "$tests_at_once"
fi

# 3 and 4. One clang tree serves the sanitizer suite and the fuzz targets.
if step "sanitizer build" bash -c "cmake --preset sanitizer -DVIREO_FUZZ_SECONDS='$fuzz_seconds' \
        && cmake --build --preset sanitizer"; then
    step "sanitizer tests" ctest --preset sanitizer -j "$tests_at_once"
    step "fuzz tests" ctest --preset fuzz -j 2
fi

echo
printf '%s\n' "${results[@]}"
echo "all passes: $((SECONDS - started_all)) s"
exit $failed
