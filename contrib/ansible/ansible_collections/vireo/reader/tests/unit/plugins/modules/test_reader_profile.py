# SPDX-License-Identifier: GPL-3.0-or-later
# The module without a reader: vireoctl's run is replaced by a recorded answer, and what the
# module hands it and makes of its results is checked.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import stat

import pytest

from ansible.module_utils import basic
from ansible.module_utils.common.text.converters import to_bytes

from ansible_collections.vireo.reader.plugins.modules import reader_profile

KEYS = {"classicKeyType": "B", "classicKey": "A1B2C3D4E5F6"}


def result_line(serial, result, changes=(), reason=""):
    return json.dumps({"serial": serial, "link": "hid", "node": "/dev/hidraw0", "firmware": "2.9m",
                       "result": result, "reason": reason, "changes": list(changes),
                       "skipped": [], "differs": [], "seconds": 0.1})


class Run:
    """Stands in for AnsibleModule.run_command and notes how it was called."""

    def __init__(self, rc, lines, stderr=""):
        self.answer = (rc, "\n".join(lines) + "\n", stderr)
        self.args = None
        self.data = None
        self.settings = None

    def __call__(self, module, args, data=None, binary_data=False, **kwargs):
        self.args = args
        self.data = data
        for arg in args:
            if arg.endswith("settings.json"):
                mode = stat.S_IMODE(os.stat(arg).st_mode)
                with open(arg) as f:
                    self.settings = (mode, json.load(f))
        return self.answer


def run(monkeypatch, capsys, run, **params):
    params.setdefault("vireoctl", "/usr/bin/vireoctl")
    monkeypatch.setattr(basic, "_ANSIBLE_ARGS", to_bytes(json.dumps({"ANSIBLE_MODULE_ARGS": params})))
    monkeypatch.setattr(basic.AnsibleModule, "run_command", lambda module, *args, **kwargs: run(module, *args, **kwargs))
    with pytest.raises(SystemExit):
        reader_profile.main()
    return json.loads(capsys.readouterr().out)


def test_write_hands_keys_on_standard_input_only(monkeypatch, capsys):
    vireoctl = Run(0, [result_line("A1", "CHANGED", [{"setting": "gain", "before": 30, "after": 40}])])
    out = run(monkeypatch, capsys, vireoctl, profiles=["/etc/vireo/site.json"], settings={"gain": 40},
              keys=KEYS, devices=["A1"], ports=["/dev/pts/3"], strict=True)
    assert vireoctl.args[:9] == ["/usr/bin/vireoctl", "write", "--device", "A1", "--port", "/dev/pts/3", "--strict",
                                 "--json", "--"]
    assert vireoctl.args[9] == "/etc/vireo/site.json"
    assert vireoctl.args[10].endswith("settings.json")
    assert vireoctl.args[11:] == ["-"]
    assert vireoctl.settings == (0o600, {"format": "vireo-reader-profile", "schema": 1, "settings": {"gain": 40}})
    assert not os.path.exists(vireoctl.args[10])
    assert json.loads(vireoctl.data)["settings"] == {"mifare": KEYS}
    assert "A1B2C3D4E5F6" not in " ".join(vireoctl.args)
    assert out["changed"] is True
    assert out["readers"][0]["result"] == "CHANGED"
    assert "A1B2C3D4E5F6" not in json.dumps(out)


@pytest.mark.parametrize("results, changed", [
    (["UNCHANGED", "UNCHANGED"], False),
    (["UNCHANGED", "CHANGED"], True),
])
def test_changed_exactly_when_a_reader_changed(monkeypatch, capsys, results, changed):
    lines = [result_line("R%d" % i, r) for i, r in enumerate(results)]
    out = run(monkeypatch, capsys, Run(0, lines), profiles=["/p.json"], all=True, force=True)
    assert out["changed"] is changed
    assert "failed" not in out


def test_check_mode_compares_and_reports_a_difference(monkeypatch, capsys):
    vireoctl = Run(4, [result_line("A1", "DIFFERS", [{"setting": "gain", "before": 30, "after": 40}]),
                       result_line("A2", "UNCHANGED")])
    out = run(monkeypatch, capsys, vireoctl, profiles=["/p.json"], all=True, force=True, _ansible_check_mode=True)
    assert vireoctl.args[1] == "check"
    assert "--force" not in vireoctl.args
    assert out["changed"] is True
    assert "failed" not in out


def test_diff_lists_settings_before_and_after_keys_secret(monkeypatch, capsys):
    changes = [{"setting": "gain", "before": 30, "after": 40},
               {"setting": "output.formatLine", "before": "%UID%", "after": "X%UID%"},
               {"setting": "mifare.classicKey", "secret": True}]
    out = run(monkeypatch, capsys, Run(4, [result_line("A1", "DIFFERS", changes)]), profiles=["/p.json"],
              all=True, _ansible_check_mode=True, _ansible_diff=True)
    assert out["diff"] == [{
        "before_header": "A1 (hid /dev/hidraw0)",
        "after_header": "A1 (hid /dev/hidraw0)",
        "before": 'gain: 30\noutput.formatLine: "%UID%"\nmifare.classicKey: (secret)\n',
        "after": 'gain: 40\noutput.formatLine: "X%UID%"\nmifare.classicKey: (secret)\n',
    }]


@pytest.mark.parametrize("rc, lines, stderr, message", [
    (1, [result_line("A1", "FAILED", reason="not responding while writing"), result_line("A2", "CHANGED")], "",
     "A1: FAILED not responding while writing"),
    (1, [result_line("A1", "REFUSED", reason="--strict: the reader would skip settings")], "",
     "A1: REFUSED --strict"),
    (3, [], "vireoctl: no attached reader matches NOSUCH\n", "vireoctl: no attached reader matches NOSUCH"),
    (2, [], "vireoctl: /p.json: settings.gain: must be a whole number from 18 to 48, not 50\n", "settings.gain"),
])
def test_a_reader_that_fails_fails_the_task(monkeypatch, capsys, rc, lines, stderr, message):
    out = run(monkeypatch, capsys, Run(rc, lines, stderr), profiles=["/p.json"], devices=["A1", "A2"])
    assert out["failed"] is True
    assert message in out["msg"]
    assert [r["serial"] for r in out["readers"]] == [json.loads(line)["serial"] for line in lines]


def test_options_that_exclude_each_other(monkeypatch, capsys):
    out = run(monkeypatch, capsys, Run(0, []), profiles=["/p.json"], devices=["A1"], all=True)
    assert out["failed"] is True
    assert "mutually exclusive" in out["msg"]


def test_a_profile_path_is_never_an_option(monkeypatch, capsys):
    vireoctl = Run(0, [result_line("A1", "CHANGED")])
    run(monkeypatch, capsys, vireoctl, profiles=["--dry-run", "-"], all=True)
    assert vireoctl.args[2:4] == ["--all", "--allow-none"]
    ended = vireoctl.args.index("--")
    assert vireoctl.args[ended + 1:] == ["--dry-run", "-"]
    assert "--dry-run" not in vireoctl.args[:ended]


def test_keys_under_settings_are_refused_and_never_logged(monkeypatch, capsys):
    logged = []
    monkeypatch.setattr(basic.AnsibleModule, "log", lambda module, msg, log_args=None: logged.append(msg))
    vireoctl = Run(0, [])
    out = run(monkeypatch, capsys, vireoctl, settings={"gain": 40, "mifare": KEYS}, all=True)
    assert out["failed"] is True
    assert "keys go under keys" in out["msg"]
    assert vireoctl.args is None
    assert logged and "Invoked with" in logged[0]
    assert "A1B2C3D4E5F6" not in " ".join(logged)
    assert "A1B2C3D4E5F6" not in json.dumps(out)


@pytest.mark.parametrize("serial, shown", [
    ("R1\x1b[2J\x1b]0;owned\x07", "R1\\x1b[2J\\x1b]0;owned\\x07"),
    ("R2\u202egpj.exe", "R2\\u202egpj.exe"),
    ("R3\\x1b", "R3\\\\x1b"),
])
def test_reader_text_is_shown_escaped(monkeypatch, capsys, serial, shown):
    changes = [{"setting": "output.formatLine", "before": "\x1b[2J", "after": "X%UID%"},
               {"setting": "gain", "before": 30, "after": 40}]
    lines = [json.dumps(dict(json.loads(result_line(serial, "DIFFERS", changes)), node="/dev/\x1b[2J"))]
    out = run(monkeypatch, capsys, Run(4, lines), profiles=["/p.json"], all=True, _ansible_check_mode=True,
              _ansible_diff=True)
    assert out["diff"][0]["before_header"] == "%s (hid /dev/\\x1b[2J)" % shown
    assert "\x1b" not in json.dumps(out["diff"], ensure_ascii=False).replace("\\u001b", "")
    assert all(ord(c) >= 0x20 or c == "\n" for part in out["diff"][0].values() for c in part)

    failing = [result_line(serial + "\u202e", "FAILED", reason="gone\x1b[2J")]
    out = run(monkeypatch, capsys, Run(1, failing), profiles=["/p.json"], all=True)
    assert out["msg"] == "%s\\u202e: FAILED gone\\x1b[2J" % shown
