// SPDX-License-Identifier: GPL-3.0-or-later

// What a reader offers follows from its firmware version alone: these rules
// turn the version the reader reports into capabilities.

#include "capabilities.h"

#include "settingtable.h"

#include <algorithm>

namespace {

// Model numbers derived from the model letter; 4-6 are the 2.9-and-later models.
enum Model { ModelF = 0, ModelN = 1, ModelE = 2, ModelM = 3, ModelN29 = 4, ModelE29 = 5, ModelM29 = 6 };

// Longest output-format line the firmware accepts.
constexpr int ShortFormatLine = 32;
constexpr int LongFormatLine = 58;

// HID answers up to this length carry no usable version.
constexpr int ShortestHidVersionText = 3;

int modelNumber(const QVersionNumber &version)
{
    return version.segmentCount() >= 3 ? version.segmentAt(2) : ModelF;
}

// One column per model number, as the capability table reads.
struct ModelCapabilities
{
    bool hf, em, plus, ulev, ifSwitch, ifCombo, led;
};

// False for a model number no firmware reports.
bool modelCapabilities(const QVersionNumber &version, ModelCapabilities *out)
{
    const int m = modelNumber(version);
    // Model 0 gained the Plus and Ultralight keys in later firmware; model 5 has the interface switch only on x.0.
    const bool plus = version >= QVersionNumber(1, 6, 0);
    const bool ulev = version >= QVersionNumber(1, 5, 0);
    const bool firstMinor = version.minorVersion() == 0;
    // clang-format off
    const ModelCapabilities table[] = {
        //  HF      EM      Plus    Ulev    Switch      Combo        LED
        {   true,   false,  plus,   ulev,   false,      false,       true  }, // 0: F and unknown letters
        {   true,   false,  true,   true,   false,      false,       false }, // 1: n before 2.9
        {   false,  true,   false,  false,  false,      false,       false }, // 2: e before 2.9
        {   true,   true,   false,  true,   false,      false,       false }, // 3: m before 2.9
        {   true,   false,  true,   true,   false,      true,        true  }, // 4: n from 2.9
        {   false,  true,   false,  false,  firstMinor, !firstMinor, true  }, // 5: e from 2.9
        {   true,   true,   true,   true,   false,      true,        true  }, // 6: m from 2.9
    };
    // clang-format on
    if (m < ModelF || m > ModelM29)
        return false;
    *out = table[m];
    return true;
}

template <bool ModelCapabilities::*column> bool fromModel(const QVersionNumber &version)
{
    ModelCapabilities c{};
    return modelCapabilities(version, &c) && c.*column;
}

// Every capability: its flag, the name lists show it by, and the rule that gives it.
struct CapabilityRow
{
    Capability flag;
    const char *name;
    bool (*holds)(const QVersionNumber &version);
};

const CapabilityRow capabilityRows[] = {
    {HF_Reader, "hf13MHz", fromModel<&ModelCapabilities::hf>},
    {EM_Reader, "lf125kHz", fromModel<&ModelCapabilities::em>},
    {MF_Plus, "mifarePlus", fromModel<&ModelCapabilities::plus>},
    {MF_Ulev, "ultralight", fromModel<&ModelCapabilities::ulev>},
    {IF_Switch, "interfaceSwitch", fromModel<&ModelCapabilities::ifSwitch>},
    {IF_Combo, "keyboardCombo", fromModel<&ModelCapabilities::ifCombo>},
    {IND_Led, "led", fromModel<&ModelCapabilities::led>},
    {IND_Buzz, "buzzer", [](const QVersionNumber &) { return true; }},
    // The only flag that ignores the model number.
    {DFU_MS, "massStorageUpgrade",
     [](const QVersionNumber &v) {
         return v.majorVersion() > 2 || (v.majorVersion() == 2 && v.segmentCount() >= 2 && v.minorVersion() > 8);
     }},
};

const CapabilityRow *capabilityRow(Capability flag)
{
    for (const CapabilityRow &row : capabilityRows) {
        if (row.flag == flag)
            return &row;
    }
    return nullptr;
}

// The dot of the first "<digit>.<digit><model letter>" in `text`, or -1. Only the dots are
// candidates, so most of a line is skipped by one fast search.
template <typename IsModelLetter> int versionAt(const QString &text, IsModelLetter isModelLetter)
{
    const QLatin1Char dot('.');
    for (int at = int(text.indexOf(dot, 1)); at > 0 && at + 2 < text.size(); at = int(text.indexOf(dot, at + 1))) {
        if (text.at(at - 1).isDigit() && text.at(at + 1).isDigit() && isModelLetter(text.at(at + 2)))
            return at;
    }
    return -1;
}

} // namespace

int modelFromLetter(int major, int minor, const QString &letter)
{
    const bool newer = major > 2 || (major == 2 && minor == 9);
    if (letter == QLatin1String("m"))
        return newer ? ModelM29 : ModelM;
    if (letter == QLatin1String("n"))
        return newer ? ModelN29 : ModelN;
    if (letter == QLatin1String("e"))
        return newer ? ModelE29 : ModelE;
    return ModelF;
}

bool hasCapability(const QVersionNumber &version, Capability flag)
{
    const CapabilityRow *row = capabilityRow(flag);
    return row && row->holds(version);
}

QVector<Capability> knownCapabilities()
{
    QVector<Capability> flags;
    for (const CapabilityRow &row : capabilityRows)
        flags.append(row.flag);
    return flags;
}

const char *capabilityName(Capability flag)
{
    const CapabilityRow *row = capabilityRow(flag);
    return row ? row->name : nullptr;
}

bool hasCapabilities(const QVersionNumber &version, int flags)
{
    const quint32 set = quint32(flags);
    if (set == 0)
        return false;
    for (int bit = 0; bit < 32; ++bit) {
        const quint32 flag = quint32(1) << bit;
        if ((set & flag) && !hasCapability(version, Capability(flag)))
            return false;
    }
    return true;
}

int maxFormatLength(const QVersionNumber &version)
{
    return version.segmentCount() >= 3 && version.segmentAt(2) >= ModelN29 ? LongFormatLine : ShortFormatLine;
}

bool isLegacyFormat(const QVersionNumber &version)
{
    return version.majorVersion() == 1 && (version.minorVersion() == 0 || version.minorVersion() == 1);
}

QVersionNumber firmwareFromHidText(const QString &text)
{
    const QVersionNumber unrecognised(1, 0, 0);
    if (text.length() < ShortestHidVersionText)
        return unrecognised;
    // The first "\d\.\d[A-Za-z]" (\d as QChar::isDigit()).
    const int at = versionAt(text, [](QChar letter) {
        return (letter >= QLatin1Char('A') && letter <= QLatin1Char('Z')) ||
               (letter >= QLatin1Char('a') && letter <= QLatin1Char('z'));
    });
    if (at < 0)
        return unrecognised;
    const int major = text.at(at - 1).digitValue();
    const int minor = text.at(at + 1).digitValue();
    return QVersionNumber(major, minor, modelFromLetter(major, minor, QString(text.at(at + 2))));
}

bool firmwareFromCdcLine(const QString &line, QVersionNumber *version, QString *text)
{
    // The first match of "\d\.\d(F|m|n|e)" (\d as QChar::isDigit()), found without building a
    // regular expression: a session asks this of every line of the identification reply.
    const int at = versionAt(line, [](QChar letter) { return QLatin1String("Fmne").contains(letter); });
    if (at < 0)
        return false;
    const int major = line.at(at - 1).digitValue();
    const int minor = line.at(at + 1).digitValue();
    *version = QVersionNumber(major, minor, modelFromLetter(major, minor, QString(line.at(at + 2))));
    *text = line.mid(at - 1);
    return true;
}

QString linkName(Link link)
{
    return link == Link::Hid ? QStringLiteral("hid") : QStringLiteral("cdc");
}

bool linkFromName(const QString &name, Link *link)
{
    for (const Link candidate : {Link::Hid, Link::CdcAt}) {
        if (name == linkName(candidate)) {
            *link = candidate;
            return true;
        }
    }
    return false;
}

namespace {

// A CR would end a CDC-AT command early and send the rest as another; a NUL ends the line on
// the HID link.
bool isFormatLineControl(QChar c)
{
    return c.unicode() < 0x20;
}

} // namespace

bool formatLineHasControlCharacter(const QString &line)
{
    return std::any_of(line.begin(), line.end(), isFormatLineControl);
}

FormatLineCheck checkFormatLine(const QString &line, const QVersionNumber &firmware, Link link)
{
    constexpr char16_t lastLatin1 = 0xFF;
    FormatLineCheck check;
    const bool legacy = isLegacyFormat(firmware);
    if (legacy && link == Link::Hid)
        return check;
    check.limit = maxFormatLength(firmware);
    // The firmware counts one byte per character; the legacy one knows no limit.
    if (!legacy && line.size() > check.limit) {
        check.problem = FormatLineCheck::TooLong;
        return check;
    }
    for (int i = 0; i < line.size(); ++i) {
        // Both links carry the line as Latin-1: a character outside it would arrive as "?".
        const bool outsideLatin1 = line.at(i).unicode() > lastLatin1;
        if (outsideLatin1 || isFormatLineControl(line.at(i))) {
            check.problem = outsideLatin1 ? FormatLineCheck::OutsideLatin1 : FormatLineCheck::ControlCharacter;
            check.at = i;
            return check;
        }
    }
    return check;
}

Support support(Setting setting, const QVersionNumber &firmware, Link link)
{
    const CapabilityRule &rule = settingRow(setting).rule;
    if ((rule.needs != 0 && !hasCapabilities(firmware, rule.needs)) ||
        (rule.without != 0 && hasCapabilities(firmware, rule.without)))
        return Support::FirmwareLacks;
    const bool legacy = isLegacyFormat(firmware);
    switch (link == Link::Hid ? rule.hid : rule.cdc) {
    case Carriage::ReadWrite:
        return Support::Yes;
    case Carriage::WriteOnly:
        return Support::WriteOnly;
    case Carriage::NotLegacy:
        return legacy ? Support::FirmwareLacks : Support::Yes;
    case Carriage::LegacyOnly:
        return legacy ? Support::Yes : Support::FirmwareLacks;
    case Carriage::None:
        break;
    }
    return Support::LinkLacks;
}

bool carries(Setting setting, const QVersionNumber &firmware, Link link)
{
    const Support s = support(setting, firmware, link);
    return s == Support::Yes || s == Support::WriteOnly;
}
