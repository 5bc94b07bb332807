#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The provisioning udev rule under umockdev, with the real udevadm test: a reader's hidraw and
# tty nodes want vireo-provision@<node>.service, a device of another vendor wants nothing. It
# runs in a mount namespace of its own: tmpfs over the rules folders (the rule alone in them),
# over udev's database and over /dev/char, so nothing of the machine's udev is read or written.
#
#   check-provision-rule.sh <source dir>
set -euo pipefail

if [[ ${1:-} != --inside ]]; then
    source_dir=$(realpath "$1")
    # Root mounts in a namespace of its own; anyone else in a user namespace, where the kernel allows it.
    isolate=(unshare -m)
    if [[ $(id -u) -ne 0 ]]; then
        isolate=(unshare -r -m)
    fi
    "${isolate[@]}" true 2>/dev/null || { echo "SKIP: no mount namespace here" >&2; exit 77; }
    # Mount points for the tmpfs; empty folders, as udev makes them.
    [[ $(id -u) -ne 0 ]] || mkdir -p /dev/char /run/udev
    exec "${isolate[@]}" bash "$0" --inside "$source_dir"
fi
source_dir=$2
work=$(mktemp -d)

for folder in /usr/lib/udev/rules.d /etc/udev/rules.d /run/udev /dev/char; do
    [[ -d $folder ]] && mount -t tmpfs tmpfs "$folder"
done
cp "$source_dir/packaging/71-vireo-provision.rules" /usr/lib/udev/rules.d/

usb=/devices/pci0000:00/0000:00:14.0/usb1

# usb_device <port> <vendor> [serial]: a USB device and its first interface.
usb_device() {
    printf 'P: %s/%s\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=%s\nA: idProduct=a26a\n' "$usb" "$1" "$2"
    [[ -z ${3:-} ]] || printf 'A: serial=%s\n' "$3"
    printf '\nP: %s/%s/%s:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n' "$usb" "$1" "$1"
}
# hidraw <port> <vendor> <n>: a hid device and its hidraw<n> node on that interface.
hidraw() {
    local hid="$usb/$1/$1:1.0/0003:${2^^}:A26A.000$(($3 + 1))"
    printf 'P: %s\nE: SUBSYSTEM=hid\n\nP: %s/hidraw/hidraw%s\nN: hidraw%s\nE: SUBSYSTEM=hidraw\n' "$hid" "$hid" "$3" "$3"
    printf 'E: DEVNAME=/dev/hidraw%s\nE: MAJOR=240\nE: MINOR=%s\n\n' "$3" "$3"
}
{
    usb_device 1-1 0483 ABC123
    hidraw 1-1 0483 0
    usb_device 1-2 0483 CDC001
    printf 'P: %s/1-2/1-2:1.0/tty/ttyACM0\nN: ttyACM0\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyACM0\n' "$usb"
    printf 'E: MAJOR=166\nE: MINOR=0\n\n'
    usb_device 1-3 0484
    hidraw 1-3 0484 1
} >"$work/bed.umockdev"

# wants <sysfs path>: the SYSTEMD_WANTS udevadm test gives the device, empty for none.
wants() {
    umockdev-run --device "$work/bed.umockdev" -- udevadm test --action=add "/sys$1" 2>/dev/null |
        sed -n 's/^SYSTEMD_WANTS=//p'
}

failed=0
check() {
    local got
    got=$(wants "$1")
    if [[ $got == "$2" ]]; then
        echo "ok: ${1##*/} wants \"$2\""
    else
        echo "FAIL: ${1##*/} wants \"$got\", not \"$2\"" >&2
        failed=1
    fi
}
check "$usb/1-1/1-1:1.0/0003:0483:A26A.0001/hidraw/hidraw0" "vireo-provision@hidraw0.service"
check "$usb/1-2/1-2:1.0/tty/ttyACM0" "vireo-provision@ttyACM0.service"
check "$usb/1-3/1-3:1.0/0003:0484:A26A.0002/hidraw/hidraw1" ""
rm -rf "$work"
exit $failed
