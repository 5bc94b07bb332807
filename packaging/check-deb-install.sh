#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages (vireoctl and vireocfg) with apt-get as a user would, checks that the
# installed programs run (headless: their versions, and a start of the window against the
# emulator up to "Config read"), and purges them again together with the packages apt-get pulled
# in for them. Needs root and changes the system
# while it runs, so it is not part of the test command; run it by hand on a Debian 12 machine:
#   sudo bash packaging/check-deb-install.sh <build dir>
# The build directory must hold a built tree (the emulator and the ready probe come from it); the
# packages are made there with cpack unless both .deb files are given after it.
set -euo pipefail

if [[ $(id -u) -ne 0 ]]; then
    echo "Needs root: it installs and removes a Debian package." >&2
    exit 2
fi
build=$(cd "${1:?usage: check-deb-install.sh <build dir> [vireoctl_*.deb vireocfg_*.deb]}" && pwd)
work=$(mktemp -d)
chmod 755 "$work"

for package in vireoctl vireocfg; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        echo "$package is installed already; this check would remove it. Remove it first." >&2
        exit 2
    fi
done

started=()
installed_here=()
cleanup() {
    local pid
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if ((${#installed_here[@]} > 0)); then
        echo "Purging: ${installed_here[*]}"
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${installed_here[@]}" >/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# Before a release: every source file names its licence. (Not in the test command, where a branch
# that adds a file without the line would fail before scripts/spdx-headers.sh is run on it.)
check_licence_lines

built=$(build_debs "$build" "$work" "${@:2}") || exit 1
debs=()
while IFS= read -r deb; do
    # apt's sandbox user reads the packages from here.
    cp "$deb" "$work/"
    debs+=("$work/$(basename "$deb")")
    echo "Package: ${debs[-1]}"
    run_lintian "${debs[-1]}"
done <<<"$built"

packages_before=$(dpkg-query -W -f='${Package}\n' | sort)
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${debs[@]}" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log" >&2
    exit 1
}
packages_after=$(dpkg-query -W -f='${Package}\n' | sort)
mapfile -t installed_here < <(comm -13 <(echo "$packages_before") <(echo "$packages_after"))
pass "apt-get install of both packages (new packages: ${installed_here[*]})"

for file in /usr/bin/vireocfg /usr/bin/vireoctl /usr/lib/udev/rules.d/70-vireo.rules \
    /usr/share/ansible/collections/ansible_collections/vireo/reader/plugins/modules/reader_profile.py \
    /usr/share/applications/example.quillion.vireocfg.desktop \
    /usr/share/metainfo/example.quillion.vireocfg.metainfo.xml \
    /usr/share/icons/hicolor/48x48/apps/example.quillion.vireocfg.png; do
    [[ -f $file ]] || fail "not installed: $file"
done
if ldd /usr/bin/vireocfg | grep -q 'not found'; then
    fail "unresolved libraries: $(ldd /usr/bin/vireocfg | grep 'not found')"
fi

mkdir -m 700 "$work/runtime"
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
version=$(vireocfg --version) || true
[[ $version == "VireoCfg 1.4.0" ]] && pass "vireocfg --version: $version" || fail "vireocfg --version: $version"

# The installed program against the emulator, up to the first complete read of the settings.
emulator="$build/emulator/vireo-emu"
probe="$build/packaging/libvireocfg_ready_probe.so"
if [[ -x $emulator && -f $probe ]]; then
    "$emulator" >"$work/emulator.out" 2>"$work/emulator.err" &
    started+=($!)
    for ((tries = 0; tries < 100; tries++)); do
        [[ -s $work/emulator.out ]] && break
        sleep 0.1
    done
    port=$(head -n 1 "$work/emulator.out")
    LD_PRELOAD="$probe" VIREOCFG_READY_FILE="$work/ready" vireocfg --port "$port" >"$work/program.log" 2>&1 &
    program=$!
    started=("$program" "${started[@]}")
    for ((tries = 0; tries < 600; tries++)); do
        [[ -s $work/ready ]] && break
        kill -0 "$program" 2>/dev/null || break
        sleep 0.1
    done
    if [[ -s $work/ready ]]; then
        pass "installed vireocfg read the emulated reader's settings on $port"
    else
        fail "installed vireocfg did not reach \"Config read\" on $port: $(cat "$work/program.log")"
    fi
else
    echo "skipped: the start against the emulator ($emulator or $probe not built)"
fi

desktop-file-validate /usr/share/applications/example.quillion.vireocfg.desktop && pass "installed desktop entry valid" ||
    fail "installed desktop entry"
appstreamcli validate --no-net /usr/share/metainfo/example.quillion.vireocfg.metainfo.xml >/dev/null &&
    pass "installed metainfo valid" || fail "installed metainfo"

# Purge now (not only on exit) to check that nothing stays behind.
for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done
started=()
apt-get purge -y -qq "${installed_here[@]}" >/dev/null
installed_here=()
[[ ! -e /usr/bin/vireocfg && ! -e /usr/bin/vireoctl && ! -e /usr/lib/udev/rules.d/70-vireo.rules ]] &&
    pass "purged, nothing left behind" ||
    fail "files left after purge"

# shellcheck disable=SC2154 # failures is counted by fail() of the sourced checks.sh
if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "The packages install, run and purge cleanly."
