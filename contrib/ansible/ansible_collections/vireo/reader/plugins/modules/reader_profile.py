#!/usr/bin/python
# -*- coding: utf-8 -*-
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright: the vireocfg authors
# GNU General Public License v3.0+ (see https://www.gnu.org/licenses/gpl-3.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: reader_profile
short_description: Keep Vireo card readers on a profile with vireoctl
version_added: "1.0.0"
description:
  - Applies a reader profile to the Vireo card readers attached to the managed host, or
    compares them with it, by running C(vireoctl) there and reading its C(--json) results.
    The module never talks to a reader itself.
  - A reader that already holds every setting of the profile is left alone; only readers
    that differ are written, committed and read back, so the task can run again and again.
  - Works from the collection or as a single file in a playbook's C(library/) folder.
options:
  profiles:
    description:
      - Profile files on the managed host, laid over each other in order (a later file's
        settings win). Each is a path, also one that starts with C(-).
    type: list
    elements: path
    default: []
  settings:
    description:
      - "Settings in the shape of a profile's C(settings) object (for example
        C({gain: 40, scanning: {intervalMs: 250}})), laid over I(profiles)."
      - A C(mifare) block here is refused without being logged or shown; keys go under
        I(keys).
    type: dict
  keys:
    description:
      - The C(mifare) settings (C(classicKeyType), C(classicKey), C(ultralightKey),
        C(plusKey)), laid over everything else. They reach C(vireoctl) on its standard
        input only, never on a command line or in a file.
    type: dict
  devices:
    description:
      - Reader selectors as C(vireoctl) takes them (a serial number, C(hid:) or C(cdc:) plus
        one, a device node). Mutually exclusive with I(all).
    type: list
    elements: str
    default: []
  all:
    description:
      - Every attached reader. A host with no reader attached is in order (ok, unchanged), as
        a fleet's workstations need not all have one. A reader named in I(devices) that is not
        attached still fails the task.
    type: bool
    default: false
  ports:
    description:
      - Serial ports that enumeration cannot see (C(vireoctl --port)).
    type: list
    elements: str
    default: []
  strict:
    description:
      - Refuse a reader that lacks a setting of the profile instead of skipping the setting.
    type: bool
    default: false
  force:
    description:
      - Write and commit every selected reader, also one that already holds the profile.
    type: bool
    default: false
  vireoctl:
    description:
      - The path of C(vireoctl); by default it is looked up in C(PATH).
    type: path
notes:
  - Check mode runs C(vireoctl check) and writes nothing; it reports a change when a reader
    differs. Diff mode shows, per reader, each setting that differs before and after; keys
    show as C((secret)).
  - A reader that fails or is refused fails the task, with the results of every reader.
  - What a reader says of itself (its serial number, its settings' texts) is shown with control
    and bidirectional characters escaped, so that it cannot steer the controller's terminal.
requirements:
  - vireoctl (from the vireocfg package) on the managed host
author:
  - The vireocfg authors (@vireocfg)
"""

EXAMPLES = r"""
- name: Keep the front desk readers on the site profile, keys from the vault
  vireo.reader.reader_profile:
    profiles:
      - /etc/vireo/site.json
    keys: "{{ vault_reader_keys }}"
    all: true

- name: Set the gain of one reader
  vireo.reader.reader_profile:
    settings:
      gain: 40
    devices:
      - ABC123
"""

RETURN = r"""
exit_status:
  description: The exit status of C(vireoctl) (C(check) says 4 when a reader differs).
  returned: always
  type: int
  sample: 0
readers:
  description: One result per reader, as C(vireoctl --json) prints it.
  returned: always
  type: list
  elements: dict
  sample:
    - serial: ABC123
      link: hid
      node: /dev/hidraw3
      firmware: 2.9m
      result: CHANGED
      reason: ""
      changes:
        - setting: gain
          before: 30
          after: 40
      skipped: []
      differs: []
      seconds: 0.21
"""

import json
import os
import shutil
import tempfile

from ansible.module_utils.basic import AnsibleModule, _load_params

PROFILE_FORMAT = "vireo-reader-profile"
PROFILE_SCHEMA = 1
# What a result says when the reader went through.
SUCCEEDED = ("CHANGED", "UNCHANGED", "DIFFERS")
# vireoctl's exit statuses a run may end with when no reader failed: check says 4 when one differs.
WRITE_OK = (0,)
CHECK_OK = (0, 4)


def profile_document(settings):
    return json.dumps({"format": PROFILE_FORMAT, "schema": PROFILE_SCHEMA, "settings": settings})


# Characters that steer a terminal or reorder what it shows: C0 and C1 controls, DEL, and the
# bidirectional marks, embeddings, overrides and isolates.
STEERING = set(range(0x20)) | set(range(0x7F, 0xA0)) | {0x061C, 0x200E, 0x200F} | \
    set(range(0x202A, 0x202F)) | set(range(0x2066, 0x206A))


SHORT_ESCAPES = {"\\": "\\\\", "\t": "\\t", "\r": "\\r", "\n": "\\n"}


def printable(text):
    """`text` as vireoctl shows reader text: every steering character as an escape (\\t, \\x1b,
    \\u202e), the backslash doubled."""
    out = []
    for char in str(text):
        code = ord(char)
        if char in SHORT_ESCAPES:
            out.append(SHORT_ESCAPES[char])
        elif code in STEERING:
            out.append("\\x%02x" % code if code < 0x100 else "\\u%04x" % code)
        else:
            out.append(char)
    return "".join(out)


def vireoctl_arguments(params, check_mode, settings_file):
    """The command line, without the keys: they go on standard input ("-"). The options end
    before the profiles, so that a profile's path is never taken for an option."""
    args = [params["vireoctl"], "check" if check_mode else "write"]
    for device in params["devices"]:
        args.extend(["--device", device])
    if params["all"]:
        args.extend(["--all", "--allow-none"])
    for port in params["ports"]:
        args.extend(["--port", port])
    if params["strict"]:
        args.append("--strict")
    if params["force"] and not check_mode:
        args.append("--force")
    args.append("--json")
    args.append("--")
    args.extend(params["profiles"])
    if settings_file:
        args.append(settings_file)
    if params["keys"]:
        args.append("-")
    return args


def parse_results(stdout):
    readers = []
    for line in stdout.splitlines():
        line = line.strip()
        if not line:
            continue
        try:
            readers.append(json.loads(line))
        except ValueError:
            continue
    return readers


def shown(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if value is None:
        return "-"
    if isinstance(value, str):
        return json.dumps(value)
    return printable(value)


def reader_diff(reader):
    """before/after texts of one reader's changes, a setting per line; keys as (secret)."""
    before = []
    after = []
    for change in reader.get("changes", []):
        name = printable(change.get("setting", "?"))
        if change.get("secret"):
            before.append("%s: (secret)" % name)
            after.append("%s: (secret)" % name)
        else:
            before.append("%s: %s" % (name, shown(change.get("before"))))
            after.append("%s: %s" % (name, shown(change.get("after"))))
    label = printable("%s (%s %s)" % (reader.get("serial") or "S/N", reader.get("link", "?"), reader.get("node", "?")))
    return {
        "before_header": label,
        "after_header": label,
        "before": "\n".join(before) + ("\n" if before else ""),
        "after": "\n".join(after) + ("\n" if after else ""),
    }


def last_error(stderr):
    lines = [line for line in stderr.splitlines() if line.strip()]
    return printable(lines[-1]) if lines else ""


def holds_keys(settings):
    return isinstance(settings, dict) and "mifare" in settings


def run_module():
    # Keys under settings would be logged ("Invoked with ...") and shown (-vvv) before the module
    # could refuse them: looked for first, and then the whole of settings is kept out of sight.
    given = _load_params()
    keys_in_settings = holds_keys(given.get("settings") if isinstance(given, dict) else None)
    module = AnsibleModule(
        argument_spec=dict(
            profiles=dict(type="list", elements="path", default=[]),
            settings=dict(type="dict", no_log=keys_in_settings),
            keys=dict(type="dict", no_log=True),
            devices=dict(type="list", elements="str", default=[]),
            all=dict(type="bool", default=False),
            ports=dict(type="list", elements="str", default=[]),
            strict=dict(type="bool", default=False),
            force=dict(type="bool", default=False),
            vireoctl=dict(type="path"),
        ),
        mutually_exclusive=[("devices", "all")],
        required_one_of=[("devices", "all"), ("profiles", "settings", "keys")],
        supports_check_mode=True,
    )
    if keys_in_settings:
        module.fail_json(msg="settings holds a mifare block: keys go under keys, which is never logged")
    # The key type is a letter, no secret: masked, every "A" or "B" in the results would be.
    if module.params["keys"]:
        module.no_log_values.discard(str(module.params["keys"].get("classicKeyType", "")))
    params = dict(module.params)
    if not params["vireoctl"]:
        params["vireoctl"] = module.get_bin_path("vireoctl", required=True)

    work = None
    settings_file = None
    try:
        if params["settings"]:
            # Only the owner may read it, though it holds no key.
            work = tempfile.mkdtemp(prefix="vireo-reader-")
            settings_file = os.path.join(work, "settings.json")
            with os.fdopen(os.open(settings_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w") as out:
                out.write(profile_document(params["settings"]))
        args = vireoctl_arguments(params, module.check_mode, settings_file)
        keys_input = profile_document({"mifare": params["keys"]}) if params["keys"] else None
        rc, stdout, stderr = module.run_command(args, data=keys_input, binary_data=False)
    finally:
        if work:
            shutil.rmtree(work, ignore_errors=True)

    readers = parse_results(stdout)
    changed = any(r.get("result") == ("DIFFERS" if module.check_mode else "CHANGED") for r in readers)
    # Not "rc": Ansible takes any non-zero rc for a failure, and check's 4 is none.
    result = dict(changed=changed, readers=readers, exit_status=rc)
    if module._diff:
        result["diff"] = [reader_diff(r) for r in readers if r.get("changes")]

    failed = [r for r in readers if r.get("result") not in SUCCEEDED]
    if failed or rc not in (CHECK_OK if module.check_mode else WRITE_OK):
        reasons = [printable("%s: %s %s" % (r.get("serial") or r.get("node"), r.get("result"), r.get("reason", "")))
                   for r in failed]
        message = "; ".join(reasons) or last_error(stderr) or "vireoctl ended with exit status %d" % rc
        module.fail_json(msg=message, stderr=stderr, **result)
    module.exit_json(**result)


def main():
    run_module()


if __name__ == "__main__":
    main()
