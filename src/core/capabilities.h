// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "readerconfig.h"

#include <QString>
#include <QVector>
#include <QVersionNumber>

// Reader features, derived from the firmware version (major, minor, model number).
// Fixed to int so that any flag value, known or not, can be asked about.
enum Capability : int {
    HF_Reader = 1,
    EM_Reader = 2,
    MF_Plus = 4,
    MF_Ulev = 8,
    IF_Switch = 16,
    IF_Combo = 32,
    IND_Led = 64,
    IND_Buzz = 128,
    DFU_MS = 256,
};

// Model number 0-6 from the model letter; the newer models start at firmware 2.9.
int modelFromLetter(int major, int minor, const QString &letter);
// False for a flag no rule knows.
bool hasCapability(const QVersionNumber &version, Capability flag);
// The flags the rules know, in flag order, and the name `vireoctl list` shows each by (null for
// a flag no rule knows). A new capability is a flag here and a row of its rule.
QVector<Capability> knownCapabilities();
const char *capabilityName(Capability flag);
// False for an empty set; otherwise every flag in `flags` must hold.
bool hasCapabilities(const QVersionNumber &version, int flags);
// Longest output-format line the firmware accepts: 32 or 58.
int maxFormatLength(const QVersionNumber &version);
// Firmware 1.0 and 1.1 have separate output options instead of a format line.
bool isLegacyFormat(const QVersionNumber &version);

// The HID version answer's text to a firmware version (1.0.0 when unrecognised).
QVersionNumber firmwareFromHidText(const QString &text);
// Finds the version in a CDC-AT identification line. Returns false when the line
// holds none; otherwise sets `version` and `text` (the line from the match on).
bool firmwareFromCdcLine(const QString &line, QVersionNumber *version, QString *text);

// The two ways a reader is reached.
enum class Link { Hid, CdcAt };
// "hid" or "cdc", as profiles, result lines and the journal spell a link; linkFromName() takes
// those names back and returns false for anything else.
QString linkName(Link link);
bool linkFromName(const QString &name, Link *link);

// What keeps a format line from reaching a reader unchanged, the one rule the window's Write
// and a profile's plan both apply. A line the link does not carry for this firmware (the HID
// link of the legacy firmware) has nothing wrong with it. `at` is where the offending character
// starts; `limit` the firmware's longest line.
struct FormatLineCheck
{
    enum Problem { None, TooLong, OutsideLatin1, ControlCharacter };
    Problem problem = None;
    int limit = 0;
    int at = -1;
};
FormatLineCheck checkFormatLine(const QString &line, const QVersionNumber &firmware, Link link);
// True when the line holds a character no reader takes on any link (a CR, a NUL, ...): a profile
// with such a line is refused as it is read.
bool formatLineHasControlCharacter(const QString &line);

// Whether a setting exists for a firmware on a link, by its row in the settings table.
// WriteOnly: the link sets it but cannot ask for it (the HID link never queries the host
// interface). Every command table of both links asks this before it carries a setting.
enum class Support { Yes, FirmwareLacks, LinkLacks, WriteOnly };
Support support(Setting setting, const QVersionNumber &firmware, Link link);
// A write sends the setting: Yes or WriteOnly.
bool carries(Setting setting, const QVersionNumber &firmware, Link link);
