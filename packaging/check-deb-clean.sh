#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian packages on a clean Debian 12: builds a minimal system with debootstrap in a
# temporary directory, installs vireoctl there with apt-get (Depends only, no Recommends) and
# checks that it brought no display stack (a headless workstation), then vireocfg, and runs the
# installed programs headless: their versions, and a start of the window that reads the settings
# of an emulated HID reader (the hidapi stand-in and the ready probe are preloaded from the build).
# Needs root (debootstrap, chroot) and the Debian mirror; leaves nothing behind. By hand:
#   sudo bash packaging/check-deb-clean.sh <build dir> [vireoctl_*.deb vireocfg_*.deb]
set -euo pipefail

if [[ $(id -u) -ne 0 ]]; then
    echo "Needs root: debootstrap and chroot." >&2
    exit 2
fi
build=$(cd "${1:?usage: check-deb-clean.sh <build dir> [vireoctl_*.deb vireocfg_*.deb]}" && pwd)
mirror=${VIREOCFG_DEBIAN_MIRROR:-http://deb.debian.org/debian}
work=$(mktemp -d)
trap 'rm -rf --one-file-system "$work"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# Before a release: every source file names its licence. (Not in the test command, where a branch
# that adds a file without the line would fail before scripts/spdx-headers.sh is run on it.)
check_licence_lines

built=$(build_debs "$build" "$work" "${@:2}") || exit 1
mapfile -t debs <<<"$built"
emu_hid="$build/emulator/libhidapi-emu.so"
probe="$build/packaging/libvireocfg_ready_probe.so"

system="$work/system"
echo "Making a minimal Debian 12 in $system ..."
debootstrap --variant=minbase bookworm "$system" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -20 "$work/debootstrap.log" >&2
    exit 1
}
in_system() { chroot "$system" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

cp "${debs[@]}" "$system/tmp/"
in_system apt-get update -qq
for deb in "${debs[@]}"; do
    if in_system apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" >"$work/apt.log" 2>&1; then
        pass "apt-get install ./$(basename "$deb") on a clean Debian 12"
    else
        cat "$work/apt.log" >&2
        fail "apt-get install ./$(basename "$deb")"
        exit 1
    fi
    if [[ $(basename "$deb") == vireoctl_* ]]; then
        display=$(in_system dpkg-query -W -f='${Package}\n' | grep -E '^(libqt[56]gui[56]|libqt[56]widgets[56]|libx11-6|libxcb1)$' || true)
        [[ -z $display ]] && pass "vireoctl alone brings no display stack" || fail "vireoctl brought: $display"
        version=$(in_system vireoctl --version) || true
        [[ $version == "vireoctl 1.4.0" ]] && pass "vireoctl --version: $version" || fail "vireoctl --version: $version"
    fi
done

# The X11 plug-in of the Qt the program was built on.
missing=$(in_system sh -c 'ldd /usr/bin/vireocfg /usr/lib/x86_64-linux-gnu/qt[56]/plugins/platforms/libqxcb.so | grep "not found"' || true)
[[ -z $missing ]] && pass "every library of the program and of Qt's X11 plug-in resolves" || fail "unresolved: $missing"

run_env=(QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=/tmp/config XDG_RUNTIME_DIR=/tmp/runtime HOME=/tmp)
in_system mkdir -m 700 /tmp/runtime
version=$(in_system "${run_env[@]}" vireocfg --version) || true
[[ $version == "VireoCfg 1.4.0" ]] && pass "vireocfg --version: $version" || fail "vireocfg --version: $version"

if [[ -f $emu_hid && -f $probe ]]; then
    cp "$emu_hid" "$probe" "$system/tmp/"
    # Started without the function, so that $! is the program itself (chroot and env exec it).
    chroot "$system" /usr/bin/env -i PATH=/usr/bin:/bin "${run_env[@]}" \
        LD_PRELOAD="/tmp/$(basename "$emu_hid"):/tmp/$(basename "$probe")" \
        VIREO_EMU_HID=ABC123=2.9m VIREOCFG_READY_FILE=/tmp/ready vireocfg >"$work/program.log" 2>&1 &
    program=$!
    for ((tries = 0; tries < 600; tries++)); do
        [[ -s $system/tmp/ready ]] && break
        kill -0 "$program" 2>/dev/null || break
        sleep 0.1
    done
    if [[ -s $system/tmp/ready ]]; then
        pass "the installed program read an emulated HID reader's settings"
    else
        fail "the installed program did not reach \"Config read\": $(cat "$work/program.log")"
    fi
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
else
    echo "skipped: the start against an emulated reader ($emu_hid or $probe not built)"
fi

# shellcheck disable=SC2154 # failures is counted by fail() of the sourced checks.sh
if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "The packages install and run on a clean Debian 12."
