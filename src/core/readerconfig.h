// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFlags>
#include <QString>

// Every setting a reader may have, as bit flags so that a set of them is one word.
enum class Setting : quint32 {
    Led = 1u << 0,
    Buzzer = 1u << 1,
    Lf125kHz = 1u << 2,
    Hf13MHz = 1u << 3,
    Gain = 1u << 4,
    ScanMode = 1u << 5,
    ScanInterval = 1u << 6,
    HostInterface = 1u << 7,  // HID or CDC, on readers with the interface switch
    KeyboardOutput = 1u << 8, // keyboard enabled or blocked, on keyboard-combo readers
    ClassicKey = 1u << 9,     // the Mifare Classic key and its type
    UltralightKey = 1u << 10,
    PlusKey = 1u << 11,
    Capitalize = 1u << 12,
    FormatLine = 1u << 13,
    AppendReturn = 1u << 14, // the legacy output options from here on
    Sak = 1u << 15,
    OutputSource = 1u << 16,
    BlockNumber = 1u << 17,
};
Q_DECLARE_FLAGS(Settings, Setting)
Q_DECLARE_OPERATORS_FOR_FLAGS(Settings)

// Every setting, in the order the form, the lists and the change lines show them; and all of
// them as one set. Both come from the settings table.
const Setting *allSettingsBegin();
const Setting *allSettingsEnd();
Settings allSettings();

enum class ScanMode { Automatic, Manual };
enum class HostInterface { Hid, Cdc };
enum class KeyboardOutput { Enabled, Blocked };
enum class OutputSource { Uid, Block };

// One reader's whole configuration as a plain value. `present` says which members carry a
// value; the others keep their defaults and mean nothing. Keys are hex text as the links
// carry them.
struct ReaderConfig
{
    bool led = false;
    bool buzzer = false;
    bool lf125kHz = false;
    bool hf13MHz = false;
    int gain = 0;
    ScanMode scanMode = ScanMode::Automatic;
    int scanIntervalMs = 0;
    HostInterface hostInterface = HostInterface::Hid;
    KeyboardOutput keyboardOutput = KeyboardOutput::Enabled;
    char classicKeyType = 'A';
    QString classicKey;
    QString ultralightKey;
    QString plusKey;
    bool capitalize = false;
    QString formatLine;
    bool appendReturn = false;
    bool sak = false;
    OutputSource outputSource = OutputSource::Uid;
    int blockNumber = 0;

    Settings present;

    bool has(Setting setting) const { return present.testFlag(setting); }
    void mark(Setting setting) { present |= setting; }

    // This configuration with every setting `top` carries taken from `top`.
    ReaderConfig overlaid(const ReaderConfig &top) const;
    // The settings among `among` whose values differ, or that one side has and the other lacks.
    Settings differing(const ReaderConfig &other, Settings among = allSettings()) const;
    // Present in both with the same values, and nothing present in one alone.
    bool operator==(const ReaderConfig &other) const { return !differing(other); }
    bool operator!=(const ReaderConfig &other) const { return !(*this == other); }
};

// "Led", "ScanInterval", ...: for messages and logs.
QString settingName(Setting setting);
