#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The udev rules under umockdev, with the real udevadm test: a reader's hidraw and tty nodes want
# vireo-provision@<node>.service on "add" and keep the systemd tag on "change", and, with its
# keyboard's event node, get the uaccess tag; a
# device of another vendor gets neither, and so does one plugged in below a reader's USB device
# (a hub that claims the reader's ids). It runs in a mount namespace of its own: tmpfs over the
# rules folders (our rules alone in them), over udev's database and over /dev/char, so nothing of
# the machine's udev is read or written.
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
cp "$source_dir/packaging/70-vireo.rules" "$source_dir/packaging/71-vireo-provision.rules" /usr/lib/udev/rules.d/

usb=/devices/pci0000:00/0000:00:14.0/usb1

# usb_device <path below the bus> <vendor> [serial]: a USB device and its first interface.
usb_device() {
    printf 'P: %s/%s\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=%s\nA: idProduct=a26a\n' "$usb" "$1" "$2"
    [[ -z ${3:-} ]] || printf 'A: serial=%s\n' "$3"
    printf '\nP: %s/%s/%s:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceNumber=00\n' "$usb" "$1" "${1##*/}"
    printf 'A: bInterfaceClass=03\nA: bInterfaceSubClass=00\nA: bInterfaceProtocol=00\n\n'
}
# hidraw <path below the bus> <vendor> <n>: a hid device and its hidraw<n> node on that interface.
hidraw() {
    local hid="$usb/$1/${1##*/}:1.0/0003:${2^^}:A26A.000$(($3 + 1))"
    printf 'P: %s\nE: SUBSYSTEM=hid\n\nP: %s/hidraw/hidraw%s\nN: hidraw%s\nE: SUBSYSTEM=hidraw\n' "$hid" "$hid" "$3" "$3"
    printf 'E: DEVNAME=/dev/hidraw%s\nE: MAJOR=240\nE: MINOR=%s\n\n' "$3" "$3"
}
# keyboard <path below the bus> <n>: an input device with its event<n> node on that interface.
keyboard() {
    local input="$usb/$1/${1##*/}:1.0/input/input$2"
    printf 'P: %s\nE: SUBSYSTEM=input\nE: ID_INPUT_KEY=1\n\nP: %s/event%s\nN: input/event%s\n' "$input" "$input" "$2" "$2"
    printf 'E: SUBSYSTEM=input\nE: DEVNAME=/dev/input/event%s\nE: MAJOR=13\nE: MINOR=%s\n\n' "$2" "$((64 + $2))"
}
{
    usb_device 1-1 0483 ABC123
    hidraw 1-1 0483 0
    keyboard 1-1 0
    usb_device 1-2 0483 CDC001
    printf 'P: %s/1-2/1-2:1.0/tty/ttyACM0\nN: ttyACM0\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyACM0\n' "$usb"
    printf 'E: MAJOR=166\nE: MINOR=0\n\n'
    usb_device 1-3 0484
    hidraw 1-3 0484 1
    # Another vendor's keyboard below a device with the reader's ids.
    usb_device 1-4 0483 HUB1
    usb_device 1-4/1-4.1 046d
    hidraw 1-4/1-4.1 046d 2
    keyboard 1-4/1-4.1 1
} >"$work/bed.umockdev"

# outcome <sysfs path> <action>: "<SYSTEMD_WANTS> <tags>" as udevadm test gives them for that event
# (the tags sorted, comma separated), "-" for none.
outcome() {
    local properties
    properties=$(umockdev-run --device "$work/bed.umockdev" -- udevadm test --action="$2" "/sys$1" 2>/dev/null)
    echo "$(sed -n 's/^SYSTEMD_WANTS=//p' <<<"$properties" | grep . || echo -)" \
        "$(sed -n 's/^TAGS=//p' <<<"$properties" | tr ':' '\n' | grep . | sort | paste -sd, | grep . || echo -)"
}

failed=0
# check <sysfs path> <expected outcome> [action, add by default]
check() {
    local got action=${3:-add}
    got=$(outcome "$1" "$action")
    if [[ $got == "$2" ]]; then
        echo "ok: ${1##*/} ($action): $2"
    else
        echo "FAIL: ${1##*/} ($action): \"$got\", not \"$2\"" >&2
        failed=1
    fi
}
check "$usb/1-1/1-1:1.0/0003:0483:A26A.0001/hidraw/hidraw0" "vireo-provision@hidraw0.service systemd,uaccess"
check "$usb/1-1/1-1:1.0/input/input0/event0" "- uaccess"
check "$usb/1-2/1-2:1.0/tty/ttyACM0" "vireo-provision@ttyACM0.service systemd,uaccess"
check "$usb/1-3/1-3:1.0/0003:0484:A26A.0002/hidraw/hidraw1" "- -"
check "$usb/1-4/1-4.1/1-4.1:1.0/0003:046D:A26A.0003/hidraw/hidraw2" "- -"
check "$usb/1-4/1-4.1/1-4.1:1.0/input/input1/event1" "- -"
# A "change" (udevadm trigger's default) keeps the systemd tag, without which systemd would take
# the device for gone and stop a provisioning under way, and wants nothing new.
check "$usb/1-1/1-1:1.0/0003:0483:A26A.0001/hidraw/hidraw0" "- systemd,uaccess" change
check "$usb/1-2/1-2:1.0/tty/ttyACM0" "- systemd,uaccess" change
check "$usb/1-4/1-4.1/1-4.1:1.0/0003:046D:A26A.0003/hidraw/hidraw2" "- -" change
rm -rf "$work"
exit $failed
