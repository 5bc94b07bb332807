// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "readerconfig.h"

#include <QJsonValue>

// Every setting described once: its name, its place in a profile, its value, which firmware
// has it and how each link carries it. The configuration value, the profile file and support()
// read their rules from here; the links' command tables ask support().

enum class ValueKind { Flag, Number, Choice, Key, Text };

// A choice kept in the configuration as an index into `names`, the words profiles use.
struct Choices
{
    const char *const *names;
    int count;
    int (*get)(const ReaderConfig &);
    void (*set)(ReaderConfig &, int);
};

// How a link carries a setting on the firmware that has it.
enum class Carriage {
    ReadWrite,  // asked for and set
    WriteOnly,  // set, never asked for
    NotLegacy,  // as ReadWrite, except on the legacy 1.0/1.1 firmware
    LegacyOnly, // as ReadWrite, on the legacy 1.0/1.1 firmware only
    None,       // the link has no command for it
};

// Which firmware has a setting (every flag of `needs`, not all of `without`; 0: no condition),
// and how each link carries it there.
struct CapabilityRule
{
    int needs;
    int without;
    Carriage hid;
    Carriage cdc;
};

struct SettingRow
{
    Setting setting;
    const char *name;    // "ScanInterval": logs and messages
    const char *section; // its object in a profile's "settings"; null: directly in "settings"
    const char *member;  // "intervalMs"
    ValueKind kind;
    // Where the value lives in a ReaderConfig: the member of its kind (Key and Text: `text`).
    bool ReaderConfig::*flag;
    int ReaderConfig::*number;
    QString ReaderConfig::*text;
    // Choice: its words. Key: those of the key type, when the key has one.
    const Choices *choices;
    int min; // Number: the range; Key: the hex digit count, in both
    int max;
    // Key: the profile member that holds the key type, before the key itself.
    const char *typeMember;
    CapabilityRule rule;
};

// The rows in the order of a profile's members.
const SettingRow *settingRowsBegin();
const SettingRow *settingRowsEnd();
const SettingRow &settingRow(Setting setting);
// Null when no row has the flag: for the check that every flag has one.
const SettingRow *findSettingRow(Setting setting);
// The order the form, the lists and the change lines show the settings in (allSettingsBegin()):
// a new setting takes its place here as well as its row.
const Setting *shownOrderBegin();
const Setting *shownOrderEnd();

// "scanning.intervalMs", "gain": the setting's path in a profile's "settings".
QString settingPath(Setting setting);
// The setting's value as a profile writes it: true, 250, "manual", "%UID%"; a key as its hex
// digits (the Classic key with its type in front, "A:..."). Undefined when `config` lacks it.
QJsonValue settingValue(const ReaderConfig &config, Setting setting);
// Key material: never shown, logged or listed with its value.
bool isSecretSetting(Setting setting);
