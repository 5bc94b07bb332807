#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Ansible module on a simulated fleet, with the real ansible-playbook: three hosts on
# ansible_connection local, each with readers of its own (vireo-emu ptys through `ports`, HID
# readers behind the preloaded stand-in through the task's environment). As a site runs it:
#   1. the first run changes every host and every reader commits the profile;
#   2. the second changes nothing and no reader receives a set command;
#   3. a reader changed behind the fleet's back shows in --check --diff (nothing written), and
#      the next run mends it;
#   4. a reader that stops answering fails its own host and no other;
#   a host with no reader attached (desk4) is ok and unchanged in every run;
#   and the module as a single file in a playbook's library folder.
#
#   check-ansible-fleet.sh <source dir> <vireoctl> <vireo-emu> <hidapi stand-in preload>
set -euo pipefail

source_dir=$(realpath "$1") vireoctl=$(realpath "$2") emulator=$(realpath "$3") preload=$(realpath "$4")
collections=$source_dir/contrib/ansible
fleet=$collections/ansible_collections/vireo/reader/tests/integration/fleet
python=/usr/bin/python3

work=$(mktemp -d)
emulators=()
cleanup() {
    local pid
    for pid in "${emulators[@]}"; do kill "$pid" 2>/dev/null || true; done
    # Their state files are under $work: gone only once they are.
    for pid in "${emulators[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A serial reader on a pty; its commands are logged to $work/<serial>.commands, its port is the
# first line of $work/<serial>.port. Run in this shell, never in $(...): its id must reach cleanup.
start_serial() {
    local firmware=$1 serial=$2
    "$emulator" --firmware "$firmware" --serial "$serial" --state "$work/$serial.state" --log \
        >"$work/$serial.port" 2>"$work/$serial.commands" &
    emulators+=($!)
    local waited=0
    until [[ -s $work/$serial.port ]]; do
        sleep 0.05
        ((++waited < 200)) || fail "vireo-emu for $serial printed no port"
    done
}

start_serial 2.9m S1
start_serial 2.8m S3
port1=$(head -1 "$work/S1.port") port3=$(head -1 "$work/S3.port")

mkdir -p "$work/profiles"
cat >"$work/profiles/site.json" <<'JSON'
{ "format": "vireo-reader-profile", "schema": 1,
  "settings": { "gain": 40, "scanning": { "intervalMs": 250 }, "output": { "formatLine": "X%UID%" } } }
JSON
cat >"$work/profiles/behind.json" <<'JSON'
{ "format": "vireo-reader-profile", "schema": 1, "settings": { "gain": 25 } }
JSON

# hid_env <host> <readers>: the environment that gives a host its HID readers.
hid_env() {
    printf '{"LD_PRELOAD": "%s", "VIREO_EMU_HID": "%s", "VIREO_EMU_STATE": "%s", "VIREO_EMU_HID_LOG": "%s", "XDG_STATE_HOME": "%s"}' \
        "$preload" "$2" "$work/$1.hid-state" "$work/$1.hid.log" "$work/$1.state"
}

cat >"$work/inventory.yml" <<YAML
fleet:
  vars:
    ansible_connection: local
    ansible_python_interpreter: $python
    vireoctl: $vireoctl
    profile_dir: $work/profiles
  hosts:
    desk1:
      vireo_ports: ["$port1"]
      vireo_env: $(hid_env desk1 "")
    desk2:
      vireo_ports: []
      vireo_env: $(hid_env desk2 "H2A=2.9m,H2B=3.0e")
    desk3:
      vireo_ports: ["$port3"]
      vireo_env: $(hid_env desk3 "H3=1.6F")
      # The HID reader stops answering in the middle of its read.
      vireo_fault_env: {"VIREO_EMU_HID_UNPLUG_AFTER": "3:0:H3"}
    desk4:
      vireo_ports: []
      vireo_env: $(hid_env desk4 "")
YAML
# The keys, as a vault would hold them: readable by the runner alone.
install -m 600 /dev/stdin "$work/keys.yml" <<'YAML'
reader_keys:
  classicKeyType: B
  classicKey: A1B2C3D4E5F6
YAML

export ANSIBLE_COLLECTIONS_PATH=$collections ANSIBLE_NOCOLOR=1 \
    ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp ANSIBLE_REMOTE_TEMP=$work/ansible/tmp \
    ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_FORKS=4

# play <name> [ansible-playbook options...]: runs the play, its screen output in $work/<name>.out.
play() {
    local name=$1
    shift
    ansible-playbook -i "$work/inventory.yml" -e "@$work/keys.yml" "$@" "$fleet/site.yml" >"$work/$name.out" 2>&1 ||
        true
    grep -q A1B2C3D4E5F6 "$work/$name.out" && fail "$name: a key's digits in the output"
    return 0
}

# expect <name> <host> <changed 0/1> <failed 0/1>: the host's outcome in that run's recap.
expect() {
    local recap
    recap=$(grep -E "^$2 +:" "$work/$1.out") || fail "$1: no recap for $2: $(cat "$work/$1.out")"
    [[ $recap =~ changed=([0-9]+).*failed=([0-9]+) ]] || fail "$1: $recap"
    (((BASH_REMATCH[1] > 0) == $3 && (BASH_REMATCH[2] > 0) == $4)) ||
        fail "$1: $2 expected changed=$3 failed=$4: $(cat "$work/$1.out")"
}

# Marks for the command logs: what a reader received since the mark.
mark() { for log in "$work"/*.commands "$work"/*.hid.log; do wc -l <"$log" >"$log.mark" 2>/dev/null || echo 0 >"$log.mark"; done; }
since() { tail -n +"$(($(cat "$1.mark") + 1))" "$1"; }

# check_host <host>: vireoctl check of the host's readers, as a new process sees them (committed).
check_host() {
    local host=$1 ports=()
    case $host in desk1) ports=(--port "$port1") ;; desk3) ports=(--port "$port3") ;; esac
    local env_json
    env_json=$("$python" -c "import yaml,sys; print(' '.join('%s=%s' % kv for kv in yaml.safe_load(open(sys.argv[1]))['fleet']['hosts'][sys.argv[2]]['vireo_env'].items()))" "$work/inventory.yml" "$host")
    # shellcheck disable=SC2086 # the assignments are words
    env $env_json "$vireoctl" check "$work/profiles/site.json" "$work/keys.profile" --all "${ports[@]}" >/dev/null 2>&1
}
install -m 600 /dev/stdin "$work/keys.profile" <<'JSON'
{ "format": "vireo-reader-profile", "schema": 1,
  "settings": { "mifare": { "classicKeyType": "B", "classicKey": "A1B2C3D4E5F6" } } }
JSON

# 1. Every host changes; every reader then holds the profile, committed.
play first
expect first desk4 0 0
for host in desk1 desk2 desk3; do
    expect first "$host" 1 0
    check_host "$host" || fail "first run: a reader of $host does not hold the profile"
done

# 2. Nothing changes, and no reader receives a set command or a commit.
mark
play second
for host in desk1 desk2 desk3 desk4; do expect second "$host" 0 0; done
for serial in S1 S3; do
    since "$work/$serial.commands" | grep -v -E '^AT(H|I|\+[A-Za-z]+\?)$' | grep -q . &&
        fail "second run: $serial received a set command: $(since "$work/$serial.commands" | tr '\n' ' ')"
done
# The HID reports of the second run are those of a check, which only reads.
for host in desk2 desk3; do since "$work/$host.hid.log" >"$work/$host.second"; done
mark
for host in desk2 desk3; do
    check_host "$host" || fail "second run: a reader of $host no longer holds the profile"
    since "$work/$host.hid.log" | cmp -s - "$work/$host.second" ||
        fail "second run: $host's readers received more than a check sends: $(diff <(since "$work/$host.hid.log") "$work/$host.second")"
done

# 3. A reader changed behind the fleet's back.
env LD_PRELOAD="$preload" VIREO_EMU_HID="H2A=2.9m,H2B=3.0e" VIREO_EMU_STATE="$work/desk2.hid-state" \
    XDG_STATE_HOME="$work/desk2.state" "$vireoctl" write "$work/profiles/behind.json" --device H2A >/dev/null
mark
play audit --check --diff
expect audit desk2 1 0
expect audit desk1 0 0
expect audit desk3 0 0
expect audit desk4 0 0
# The diff as the site sees it on the screen: the reader, the setting before and after.
for line in '--- before: H2A (hid ' '+++ after: H2A (hid ' '-gain: 25' '+gain: 40'; do
    grep -q -F -- "$line" "$work/audit.out" || fail "audit: no \"$line\" in the diff: $(cat "$work/audit.out")"
done
since "$work/desk2.hid.log" | grep -q ' 023f' && fail "audit: --check wrote to a reader"
check_host desk2 && fail "audit: the changed reader was mended by --check"
play mend
expect mend desk2 1 0
expect mend desk1 0 0
expect mend desk3 0 0
check_host desk2 || fail "mend: desk2's reader does not hold the profile"

# 4. A reader that stops answering fails its own host alone.
play fault -e fault_host=desk3
expect fault desk3 0 1
expect fault desk1 0 0
expect fault desk2 0 0
expect fault desk4 0 0

# The module as a single file in a playbook's library folder, in check mode.
ANSIBLE_STDOUT_CALLBACK=minimal ANSIBLE_LIBRARY=$collections/ansible_collections/vireo/reader/plugins/modules \
    ansible localhost -c local -e ansible_python_interpreter=$python -m reader_profile --check \
    -a "profiles=$work/profiles/site.json ports=$port1 all=true vireoctl=$vireoctl" >"$work/library.out" 2>&1 ||
    fail "library: $(cat "$work/library.out")"
grep -q '"changed": false' "$work/library.out" || fail "library: $(cat "$work/library.out")"

echo "fleet: every run as expected"
