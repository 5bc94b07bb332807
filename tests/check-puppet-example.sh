#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Puppet example (contrib/puppet) with the real puppet apply on an emulated serial reader:
# the first run changes the reader (--detailed-exitcodes 2), the second finds it on the profile
# and runs nothing (0).
#
#   check-puppet-example.sh <source dir> <vireoctl> <vireo-emu> <hidapi stand-in preload>
# A host with no reader attached applies the class and runs nothing (0).
set -euo pipefail

source_dir=$(realpath "$1") vireoctl=$(realpath "$2") emulator=$(realpath "$3") preload=$(realpath "$4")
work=$(mktemp -d)
emulator_pid=
cleanup() {
    if [[ -n $emulator_pid ]]; then
        kill "$emulator_pid" 2>/dev/null || true
        wait "$emulator_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

"$emulator" --firmware 2.9m --serial P1 --state "$work/P1.state" >"$work/port" 2>/dev/null &
emulator_pid=$!
for ((waited = 0; waited < 200; waited++)); do
    [[ -s $work/port ]] && break
    sleep 0.05
done
port=$(head -1 "$work/port")
[[ -n $port ]] || { echo "FAIL: vireo-emu printed no port" >&2; exit 1; }

cat >"$work/site.json" <<'JSON'
{ "format": "vireo-reader-profile", "schema": 1, "settings": { "gain": 40, "scanning": { "intervalMs": 250 } } }
JSON

# apply [selection] [environment]: puppet apply of the class with the default selection; its
# output in $work/apply.out, its exit status printed. Puppet's own folders are in the work
# folder, never the machine's.
apply() {
    local selection=${1:-"'--all', '--allow-none', '--port', '$port'"}
    local environment=${2:-"'XDG_STATE_HOME=$work/state'"}
    local code=0
    puppet apply --detailed-exitcodes --color=false --modulepath "$source_dir/contrib/puppet" \
        --confdir "$work/puppet/etc" --vardir "$work/puppet/var" --codedir "$work/puppet/code" \
        --logdir "$work/puppet/log" --rundir "$work/puppet/run" --publicdir "$work/puppet/public" \
        -e "class { 'vireo_readers':
              vireoctl    => '$vireoctl',
              profiles    => ['$work/site.json'],
              selection   => [$selection],
              environment => [$environment],
            }" >"$work/apply.out" 2>&1 || code=$?
    echo "$code"
}

first=$(apply)
[[ $first == 2 ]] || { echo "FAIL: first puppet apply exited $first, not 2:" >&2; cat "$work/apply.out" >&2; exit 1; }
grep -q "CHANGED" "$work/apply.out" || { echo "FAIL: the first run wrote no reader:" >&2; cat "$work/apply.out" >&2; exit 1; }
second=$(apply)
[[ $second == 0 ]] || { echo "FAIL: second puppet apply exited $second, not 0:" >&2; cat "$work/apply.out" >&2; exit 1; }
# A workstation without a reader: the class's default selection, no port, no HID reader behind
# the stand-in (never the machine's own hidapi, which would find a real reader).
none=$(apply "'--all', '--allow-none'" \
    "'XDG_STATE_HOME=$work/state', 'LD_PRELOAD=$preload', 'VIREO_EMU_HID=', 'VIREO_EMU_STATE=$work/hid'")
[[ $none == 0 ]] || { echo "FAIL: puppet apply on a host without a reader exited $none, not 0:" >&2; cat "$work/apply.out" >&2; exit 1; }
echo "puppet apply: 2 on the first run, 0 on the second, 0 on a host without a reader"
