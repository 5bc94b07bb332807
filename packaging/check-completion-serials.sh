#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks what vireoctl's completion offers after --device on a fake sysfs (umockdev): the serial
# numbers of the readers alone (USB 0483:a26a), each quoted for the command line, and a device's
# serial number is never run, however it is written.
#   check-completion-serials.sh <completion file>
set -uo pipefail

completion=$1
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/completewords.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each hostile serial, if ever expanded, leaves a file of its own in $work.
hostile=(
    "R1\$(touch $work/ran-dollar)"
    "R2\`touch $work/ran-backtick\`"
    "R3;touch $work/ran-semicolon"
    'R4 *'
)
# usb_device <name> <vendor> <product> <serial>: one USB device in the umockdev description.
usb_device() {
    printf 'P: /devices/pci0000:00/usb1/%s\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n' "$1"
    printf 'A: idVendor=%s\nA: idProduct=%s\nA: serial=%s\n\n' "$2" "$3" "$4"
}
{
    usb_device 1-1 0483 a26a ABC123
    usb_device 1-2 046d c52b NOTAREADER
    for i in "${!hostile[@]}"; do usb_device "1-$((i + 3))" 0483 a26a "${hostile[i]}"; done
} >"$work/bed.umockdev"

# offers <typed>: what the completion offers after "read --device", on the bed.
offers() {
    umockdev-run -d "$work/bed.umockdev" -- \
        bash -c "$(declare -f complete_words)"'; complete_words "$@"' _ "$completion" vireoctl read --device "$1"
}

quoted=$(for serial in ABC123 "${hostile[@]}"; do printf '%q\n' "$serial"; done | sort -u)
offered=$(offers "")
[[ $offered == "$quoted" ]] && pass "every reader's serial number, quoted" ||
    fail "offered after --device:"$'\n'"$offered"$'\n'"expected:"$'\n'"$quoted"
offered=$(offers "A")
[[ $offered == ABC123 ]] && pass "the serial numbers that start as typed" || fail "offered for \"A\": $offered"
offered=$(offers "cdc:R1")
[[ $offered == "$(printf '%q' "${hostile[0]}")" ]] && pass "after a link" || fail "offered for \"cdc:R1\": $offered"
ran=$(find "$work" -name 'ran-*')
[[ -z $ran ]] && pass "no serial number was run" || fail "a serial number was run: $ran"

# shellcheck disable=SC2154 # failures is counted by fail() of the sourced checks.sh
((failures == 0))
