#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the README's first command as a new user on a machine without a display would, against
# the emulator, and checks that it ends 0 with a screenshot of the whole window, in both languages
# and both themes.
#   check-run-command.sh <source dir> <build dir>
set -uo pipefail

root=$1
build=$2
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
# Beside the test's settings, never over the user's own build/vireocfg-screenshot.png.
screenshot="$settings/screenshot.png"
failures=0

run_as_readme_says() {
    local name=$1 status size
    shift
    rm -f "$screenshot"
    # The settings store of a user who never ran the program; the build the README's command makes.
    (cd "$root" && env -u DISPLAY -u WAYLAND_DISPLAY -u VIREOCFG_READY_MENU \
        XDG_CONFIG_HOME="$settings/$name" VIREOCFG_EMULATOR=1 VIREOCFG_BUILD="$build" VIREOCFG_SCREENSHOT="$screenshot" \
        bash scripts/run.sh "$@")
    status=$?
    if ((status != 0)); then
        echo "FAIL $name: scripts/run.sh ended with $status" >&2
        failures=$((failures + 1))
        return
    fi
    size=$(identify -format '%wx%h' "$screenshot" 2>/dev/null)
    if [[ $size != 482x462 ]]; then
        echo "FAIL $name: the screenshot is '${size:-missing}', not the 482x462 window" >&2
        failures=$((failures + 1))
        return
    fi
    echo "ok $name: exit 0, screenshot $size"
}

run_as_readme_says plain
run_as_readme_says dark-russian --force-dark -l ru
exit $((failures > 0))
