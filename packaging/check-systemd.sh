#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Zero-touch provisioning under a real systemd as PID 1 with a real udevd: a Debian 12 root (made
# once with debootstrap, kept as a tarball), the built vireoctl package installed in it with
# apt-get, booted with systemd-nspawn. Checks:
#   1. the package's postinst enabled and started vireo-provision.path;
#   2. placing /etc/vireo/profile.json starts vireo-provision-attached.service, which ends well;
#   3. the chain udev rule -> device unit -> vireo-provision@<node>.service on a real uevent: a
#      node gets "add" and its instance starts; a "change" for the same node (udevadm trigger's
#      default) leaves that instance running; it then ends with success.
# No reader and no USB exist here, so the chain runs on a misc device (fuse) under a rule made
# from 71-vireo-provision.rules with its reader match swapped for the fuse node, and the
# instance's command is a stand-in that runs until the check lets it end; the rule's events,
# tags and wants are the package's own. The events are real ones, for the machine's own fuse and
# tun nodes: a udevd of the machine itself applies its rules to them once more.
# Needs root, systemd-nspawn (systemd-container), debootstrap and the Debian mirror. By hand,
# before a release:
#   sudo bash packaging/check-systemd.sh <build dir> [vireoctl_*.deb]
set -euo pipefail

if [[ $(id -u) -ne 0 ]]; then
    echo "Needs root: debootstrap, chroot and systemd-nspawn." >&2
    exit 2
fi
for tool in debootstrap systemd-nspawn nsenter; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (systemd-container, debootstrap, util-linux)" >&2; exit 2; }
done
build=$(cd "${1:?usage: check-systemd.sh <build dir> [vireoctl_*.deb]}" && pwd)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mirror=${VIREOCFG_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${VIREOCFG_SYSTEMD_ROOT:-/var/tmp/vireocfg-systemd-root.tar}
work=$(mktemp -d)
chmod 755 "$work"
started_at=$SECONDS

source "$source_dir/packaging/checks.sh"

container=
cleanup() {
    if [[ -n $container ]]; then
        kill "$container" 2>/dev/null || true
        wait "$container" 2>/dev/null || true
    fi
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# wait_until <seconds> <command...>: polls ten times a second.
wait_until() {
    local seconds=$1 tries
    shift
    for ((tries = 0; tries < seconds * 10; tries++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# --- The root -------------------------------------------------------------------------------------
if [[ ! -s $cache ]]; then
    echo "Making a Debian 12 root with systemd and udev (once; kept as $cache) ..."
    debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus,udev bookworm "$work/base" "$mirror" \
        >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log" >&2; exit 1; }
    tar -C "$work/base" -cf "$cache.part" . && mv "$cache.part" "$cache"
    rm -rf --one-file-system "$work/base"
fi
root=$work/root
mkdir "$root" && tar -C "$root" -xf "$cache"
rm -f "$root/etc/apt/sources.list"
cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null || true
cp /etc/apt/apt.conf.d/99* "$root/etc/apt/apt.conf.d/" 2>/dev/null || true
cp /etc/resolv.conf "$root/etc/"

deb=$(build_debs "$build" "$work" "${@:2}" | grep '/vireoctl_') || exit 1
cp "$deb" "$root/tmp/"
if chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive sh -c \
    "apt-get update -qq && apt-get install -y -qq --no-install-recommends /tmp/$(basename "$deb")" \
    >"$work/apt.log" 2>&1; then
    pass "apt-get install ./$(basename "$deb") in the root"
else
    cat "$work/apt.log" >&2
    fail "apt-get install"
    exit 1
fi

# The fuse node stands in for a reader's: the package's provisioning rule with the reader's
# match swapped for it; the tun node, tagged for systemd once /run/vireo-check/marker exists,
# marks how far PID 1 has read udev's events.
sed -E -e '/IMPORT\{builtin\}/d' -e 's/SUBSYSTEM=="hidraw\|tty"/SUBSYSTEM=="misc", KERNEL=="fuse"/' \
    -e 's/ ATTRS\{idVendor\}=="0483", ATTRS\{idProduct\}=="a26a",//' \
    -e 's/ ENV\{ID_VENDOR_ID\}=="0483", ENV\{ID_MODEL_ID\}=="a26a",//' \
    "$source_dir/packaging/71-vireo-provision.rules" >"$root/etc/udev/rules.d/72-vireo-fuse.rules"
echo 'SUBSYSTEM=="misc", KERNEL=="tun", TEST=="/run/vireo-check/marker", TAG+="systemd"' \
    >>"$root/etc/udev/rules.d/72-vireo-fuse.rules"
grep -q 'KERNEL=="fuse".*ENV{SYSTEMD_WANTS}+="vireo-provision@%k.service"' "$root/etc/udev/rules.d/72-vireo-fuse.rules" ||
    { fail "the rule for the fuse node was not made: $(cat "$root/etc/udev/rules.d/72-vireo-fuse.rules")"; exit 1; }
# The instance's command: runs until released (at most a minute), noting that it ran.
mkdir -p "$root/etc/systemd/system/vireo-provision@fuse.service.d"
cat >"$root/etc/systemd/system/vireo-provision@fuse.service.d/stand-in.conf" <<'UNIT'
[Service]
ExecStart=
ExecStart=/bin/sh -c 'touch /run/vireo-check/started; for i in $(seq 600); do [ -e /run/vireo-check/release ] && exit 0; sleep 0.1; done; exit 1'
ReadWritePaths=/run/vireo-check
UNIT
# The container's udevd handles the events it is sent, never a trigger of the machine's devices.
ln -sf /dev/null "$root/etc/systemd/system/systemd-udev-trigger.service"
ln -sf /dev/null "$root/etc/systemd/system/systemd-udev-settle.service"

# --- Boot -----------------------------------------------------------------------------------------
# A writable /sys (and a network of its own) for udevd, which systemd otherwise takes for absent.
SYSTEMD_NSPAWN_API_VFS_WRITABLE=1 SYSTEMD_NSPAWN_UNIFIED_HIERARCHY=1 systemd-nspawn -b -D "$root" --register=no --keep-unit --console=read-only \
    --system-call-filter=bpf --capability=CAP_NET_ADMIN --private-network >"$work/boot.log" 2>&1 &
container=$!
leader=
find_leader() { leader=$(pgrep -P "$container" -x systemd | head -n 1) && [[ -n $leader ]]; }
wait_until 30 find_leader || { fail "the container's systemd did not start: $(tail -5 "$work/boot.log")"; exit 1; }
inside() { nsenter -t "$leader" -a -- /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
booted() { [[ $(inside systemctl is-system-running 2>/dev/null) =~ ^(running|degraded)$ ]]; }
wait_until 60 booted || { fail "the container did not finish booting: $(inside systemctl --failed 2>&1)"; exit 1; }
pass "systemd booted as PID 1 in $((SECONDS - started_at)) s from the start"
inside mkdir -p /run/vireo-check
inside systemctl start systemd-udevd.service
# PID 1 reads the devices udevd knows, and listens to it from now on.
inside systemctl daemon-reexec
wait_until 30 booted || true
property() { inside systemctl show -P "$2" "$1"; }
# uevent <virtual device> <action>: a real uevent for it, which the kernel sends to every network
# namespace (a udevd of this machine sees it too, for these two harmless nodes).
uevent() { inside sh -c "echo $2 >/sys/devices/virtual/$1/uevent"; }

# --- 1. The path unit, as the package left it -----------------------------------------------------
[[ $(inside systemctl is-enabled vireo-provision.path) == enabled ]] && pass "vireo-provision.path is enabled" ||
    fail "vireo-provision.path is $(inside systemctl is-enabled vireo-provision.path)"
[[ $(property vireo-provision.path ActiveState) == active ]] && pass "vireo-provision.path is active" ||
    fail "vireo-provision.path is $(property vireo-provision.path ActiveState)"

# --- 2. The site places its profile: the attached readers are provisioned -------------------------
inside sh -c 'mkdir -p /etc/vireo && printf "%s\n" "{\"format\": \"vireo-reader-profile\", \"schema\": 1, \"settings\": {\"gain\": 40}}" >/etc/vireo/profile.json'
attached_ran() { [[ $(property vireo-provision-attached.service ExecMainExitTimestampMonotonic) != 0 ]]; }
if wait_until 30 attached_ran; then
    status=$(property vireo-provision-attached.service ExecMainStatus)
    [[ $status == 0 ]] && pass "placing the profile ran vireo-provision-attached.service (status 0)" ||
        fail "vireo-provision-attached.service ended with $status: $(inside journalctl -u vireo-provision-attached -o cat)"
else
    fail "placing the profile did not start vireo-provision-attached.service"
fi

# --- 3. Plug-in, then a change event during the provisioning -------------------------------------
inside sh -c '[ -e /dev/fuse ] || mknod /dev/fuse c 10 229; [ -e /dev/net/tun ] || { mkdir -p /dev/net; mknod /dev/net/tun c 10 200; }'
uevent misc/fuse add
running() { inside test -e /run/vireo-check/started && [[ $(property vireo-provision@fuse.service SubState) == start ]]; }
if wait_until 30 running; then
    pass "\"add\" on the node started vireo-provision@fuse.service"
else
    fail "\"add\" did not start vireo-provision@fuse.service: $(property vireo-provision@fuse.service ActiveState)"
fi
uevent misc/fuse change
# Events reach PID 1 in order: once the tun node's device unit is there, the change was read too.
inside touch /run/vireo-check/marker
uevent misc/tun add
tun_seen() { [[ $(property dev-net-tun.device ActiveState) == active ]]; }
wait_until 30 tun_seen || fail "PID 1 never saw the tun node's event"
if running; then
    pass "\"change\" left the provisioning running"
else
    fail "\"change\" stopped the provisioning: $(property vireo-provision@fuse.service Result)," \
        "$(inside journalctl -u vireo-provision@fuse -o cat | tail -n 3)"
fi
inside touch /run/vireo-check/release
ended() { [[ $(property vireo-provision@fuse.service ActiveState) != activating ]]; }
wait_until 30 ended || true
result=$(property vireo-provision@fuse.service Result)
[[ $result == success ]] && pass "the provisioning then ended with success" || fail "the provisioning ended: $result"

inside systemctl poweroff >/dev/null 2>&1 || true
wait_until 30 bash -c "! kill -0 $container 2>/dev/null" || true
echo "real-systemd check: $((SECONDS - started_at)) s"
# shellcheck disable=SC2154 # failures is counted by fail() of the sourced checks.sh
if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "Zero-touch provisioning holds under a real systemd."
