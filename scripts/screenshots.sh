#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the README's screenshots from the real program against the emulator on a virtual display:
# docs/screenshot-light.png, docs/screenshot-dark.png (--force-dark), docs/screenshot-ru.png
# (-l ru) and docs/screenshot-file-menu.png (the File menu open). Each run gets a settings store of
# its own, so the language chosen for the Russian one is not stored in anyone's real settings. Builds into ./build like scripts/run.sh (VIREOCFG_BUILD
# chooses another directory).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT

shot() {
    local name=$1
    shift
    # A display of one's own even on a desktop: same size, fonts and look on every machine.
    env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$settings/$name" VIREOCFG_EMULATOR=1 \
        VIREOCFG_READY_MENU="${VIREOCFG_READY_MENU:-}" \
        VIREOCFG_SCREENSHOT="$root/docs/screenshot-$name.png" bash "$root/scripts/run.sh" "$@"
}

shot light -l en
shot dark -l en --force-dark
shot ru -l ru
VIREOCFG_READY_MENU=menuFile shot file-menu -l en
