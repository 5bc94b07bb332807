// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The emulated reader's inner state, shared by both links.
//
// ReaderSettings   every setting a reader keeps, with the defaults a fresh reader ships with.
// ReaderModel      one reader: firmware text, serial number, and two copies of the settings:
//                  `committed` (what survives a power cycle) and `working` (what set commands change).
//                  commit() copies working to committed (the serial "+P", HID command 63) and saves the
//                  state file when one is set; discardWorking() copies committed back to working (a new
//                  session, or a session that ended without a commit).
//                  The capability rules (has(), maxFormatLength(), legacyFormat()) follow the reader's
//                  firmware and decide which commands the reader knows.
//
// EmulatedSetting  the table of those settings (readermodel.cpp): state-file key, member, range
//                  and which readers have it. Equality, the state file and both protocols' checks
//                  of range and availability come from it.
//
// State file (setStateFile): plain text, one "[serial]" section per reader, "key=value" lines in it.
// Keys: led buzzer em hf gain scan interval iface keytype classickey ultralightkey pluskey caps
// return sak uid block format. Switches are 0/1, keys hex, the format line percent-encoded.
// Missing keys keep their defaults; a missing or unreadable file leaves the defaults alone.
//
// The emulator never links the program: these rules are the reader's own copy of them.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct ReaderSettings
{
    bool led = true;
    bool buzzer = true;
    bool em = true;            // 125 kHz front end
    bool hf = true;            // 13.56 MHz front end
    int gain = 30;             // 18..48
    bool automaticScan = true; // false: manual scanning
    int interval = 100;        // ms, 0..65535
    int iface = 0;             // 0: HID / keyboard enabled, 1: CDC / keyboard blocked
    char classicKeyType = 'A'; // 'A' or 'B'
    QByteArray classicKey = QByteArray(6, char(0xFF));
    QByteArray ultralightKey = QByteArray(4, char(0xFF));
    QByteArray plusKey = QByteArray(16, char(0xFF));
    bool caps = false;
    bool appendReturn = true;
    bool sak = false;
    bool uidOutput = true; // false: a data block is output instead of the UID
    int block = 4;         // 0..255
    QByteArray formatLine = "%UID%";

    bool operator==(const ReaderSettings &other) const;
    bool operator!=(const ReaderSettings &other) const { return !(*this == other); }
};

class ReaderModel;

// One setting the reader keeps. `settings` names the program's settings it stands for, so that a
// check can find both sides: "Gain", or "HostInterface KeyboardOutput" for the one interface value.
struct EmulatedSetting
{
    enum Kind { Switch, Number, Words, Letters, Bytes, Text };
    enum Format { AnyFormat, LegacyOnly };

    const char *settings;
    const char *stateKey;
    Kind kind;
    bool ReaderSettings::*flag;       // Switch, Words
    int ReaderSettings::*number;      // Number
    char ReaderSettings::*letter;     // Letters
    QByteArray ReaderSettings::*text; // Bytes, Text
    int min;                          // Number: the range; Bytes: the byte count in both
    int max;
    const char *words;       // Words: the false and the true word; Letters: the letters allowed
    int needs;               // the reader's capability flags (0: every reader)
    Format format;           // LegacyOnly: the output options of the legacy firmware's report protocol
    bool anyOfNeeds = false; // one of `needs` is enough (the interface value: switch or keyboard combo)

    // The reader's firmware has the setting.
    bool availableOn(const ReaderModel &model) const;
    // The value as the state file holds it, a text unescaped.
    QByteArray valueText(const ReaderSettings &settings) const;
};

// The table; `stateKey` finds a row (null for none).
const EmulatedSetting *emulatedSettingsBegin();
const EmulatedSetting *emulatedSettingsEnd();
const EmulatedSetting *emulatedSetting(const char *stateKey);
// The row the protocols' own rows name; a key without a row stops the emulator with its name.
const EmulatedSetting &emulatedRow(const char *stateKey);

class ReaderModel
{
public:
    // Same flag values as the reader's own feature word.
    enum Capability {
        HfReader = 1,
        EmReader = 2,
        MfPlus = 4,
        MfUlev = 8,
        IfSwitch = 16,
        IfCombo = 32,
        IndLed = 64,
        IndBuzz = 128,
        DfuMs = 256,
    };

    explicit ReaderModel(const QString &firmware = QStringLiteral("2.9m"),
                         const QString &serial = QStringLiteral("ABC123"));

    QString firmware() const { return m_firmware; }
    // Changing the firmware keeps the settings; it only changes what the reader accepts.
    void setFirmware(const QString &firmware);
    QString serial() const { return m_serial; }
    void setSerial(const QString &serial) { m_serial = serial; }

    // The firmware text read the way the reader does: "(\d)\.(\d)([A-Za-z])" anywhere in it,
    // 1.0 model 0 when there is no such match or the text has two characters or fewer.
    int major() const { return m_major; }
    int minor() const { return m_minor; }
    int modelNumber() const { return m_model; } // 0..6
    bool has(Capability flag) const;            // false for a flag the reader does not know
    bool hasAll(int flags) const;               // false for 0
    // The capabilities the reader knows, in flag order, with the names a listing shows them by.
    static QList<QPair<int, QByteArray>> capabilityNames();
    int maxFormatLength() const; // 32 or 58
    bool legacyFormat() const;   // 1.0 and 1.1: separate output options, no format line

    ReaderSettings committed;
    ReaderSettings working;

    void commit();
    void discardWorking() { working = committed; }
    int commitCount() const { return m_commits; }

    // Empty path: nothing persists. Setting a path loads the reader's section from it (both copies).
    void setStateFile(const QString &path);
    QString stateFile() const { return m_stateFile; }
    bool loadState();
    bool saveState() const;

private:
    QString m_firmware;
    QString m_serial;
    int m_major = 1;
    int m_minor = 0;
    int m_model = 0;
    int m_commits = 0;
    QString m_stateFile;
};
