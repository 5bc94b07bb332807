#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Puppet example (contrib/puppet) with the real puppet apply on an emulated serial reader:
# the first run changes the reader (--detailed-exitcodes 2), the second finds it on the profile
# and runs nothing (0).
#
#   check-puppet-example.sh <source dir> <vireoctl> <vireo-emu>
set -euo pipefail

source_dir=$(realpath "$1") vireoctl=$(realpath "$2") emulator=$(realpath "$3")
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

# Puppet's own folders in the work folder, never the machine's.
apply() {
    local code=0
    puppet apply --detailed-exitcodes --color=false --modulepath "$source_dir/contrib/puppet" \
        --confdir "$work/puppet/etc" --vardir "$work/puppet/var" --codedir "$work/puppet/code" \
        --logdir "$work/puppet/log" --rundir "$work/puppet/run" --publicdir "$work/puppet/public" \
        -e "class { 'vireo_readers':
              vireoctl    => '$vireoctl',
              profiles    => ['$work/site.json'],
              selection   => ['--all', '--port', '$port'],
              environment => ['XDG_STATE_HOME=$work/state'],
            }" >"$work/apply.out" 2>&1 || code=$?
    echo "$code"
}

first=$(apply)
[[ $first == 2 ]] || { echo "FAIL: first puppet apply exited $first, not 2:" >&2; cat "$work/apply.out" >&2; exit 1; }
grep -q "CHANGED" "$work/apply.out" || { echo "FAIL: the first run wrote no reader:" >&2; cat "$work/apply.out" >&2; exit 1; }
second=$(apply)
[[ $second == 0 ]] || { echo "FAIL: second puppet apply exited $second, not 0:" >&2; cat "$work/apply.out" >&2; exit 1; }
echo "puppet apply: 2 on the first run, 0 on the second"
