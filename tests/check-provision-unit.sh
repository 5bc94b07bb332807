#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The provisioning service as systemd reads it: systemd-analyze verify on an instance of it
# (vireoctl there found at the build's path, the manual page not looked up: neither is installed
# here), which must print nothing, since it exits 0 on unknown keys; and systemd-analyze security
# offline, whose overall exposure must stay at or below 1.5 (of 10). The path unit that provisions
# the attached readers when the site's profile changes, and the service it starts, pass verify
# too.
#
#   check-provision-unit.sh <source dir> <vireoctl>
set -euo pipefail

source_dir=$(realpath "$1") vireoctl=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

unit="$work/vireo-provision@hidraw0.service"
sed "s|^ExecStart=vireoctl |ExecStart=$vireoctl |" "$source_dir/packaging/vireo-provision@.service" >"$unit"
grep -q "^ExecStart=$vireoctl write " "$unit" || { echo "FAIL: no ExecStart=vireoctl write in the unit" >&2; exit 1; }

output=$(systemd-analyze verify --man=no "$unit" 2>&1) || { echo "FAIL: systemd-analyze verify: $output" >&2; exit 1; }
[[ -z $output ]] || { echo "FAIL: systemd-analyze verify printed: $output" >&2; exit 1; }
echo "systemd-analyze verify: nothing to say"

threshold=15
if ! security=$(systemd-analyze security --offline=yes --threshold="$threshold" "$unit" 2>&1); then
    echo "FAIL: exposure above ${threshold:0:1}.${threshold:1}:" >&2
    echo "$security" >&2
    exit 1
fi
grep 'Overall exposure level' <<<"$security"

cp "$source_dir/packaging/vireo-provision.path" "$work/"
sed "s|^ExecStart=/usr/libexec/vireoctl/trigger-readers|ExecStart=$source_dir/packaging/libexec/trigger-readers|" \
    "$source_dir/packaging/vireo-provision-attached.service" >"$work/vireo-provision-attached.service"
for unit in vireo-provision.path vireo-provision-attached.service; do
    output=$(cd "$work" && systemd-analyze verify --man=no "$work/$unit" 2>&1) ||
        { echo "FAIL: systemd-analyze verify $unit: $output" >&2; exit 1; }
    [[ -z $output ]] || { echo "FAIL: systemd-analyze verify $unit printed: $output" >&2; exit 1; }
    echo "systemd-analyze verify $unit: nothing to say"
done
