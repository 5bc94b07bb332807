// SPDX-License-Identifier: GPL-3.0-or-later

#include "readerconfig.h"

#include <iterator>

namespace {

// Merges and compares reader configurations setting by setting, and gives each setting a plain
// name. The table below drives both the merge and the comparison: they walk it through
// allSettingsBegin() and allSettingsEnd(), look at the presence flags of both sides, and leave the
// member access to copyValue() and sameValue(). Those two helpers ignore presence, so the callers
// have to deal with it. A setting left out of the table would be neither merged nor compared, with
// no error, even if the switches handle it. The table's order does not change either result, since
// each setting is treated on its own.
constexpr Setting orderedSettings[] = {
    Setting::Led,          Setting::Buzzer,        Setting::Lf125kHz,
    Setting::Hf13MHz,      Setting::Gain,          Setting::ScanMode,
    Setting::ScanInterval, Setting::HostInterface, Setting::KeyboardOutput,
    Setting::ClassicKey,   Setting::UltralightKey, Setting::PlusKey,
    Setting::Capitalize,   Setting::FormatLine,    Setting::AppendReturn,
    Setting::Sak,          Setting::OutputSource,  Setting::BlockNumber,
};

// Copies one setting's value (not its presence) from `from` to `to`.
void copyValue(ReaderConfig &to, const ReaderConfig &from, Setting setting)
{
    // No default label, so a compiler that checks enum switches can warn when a new Setting has no
    // case here.
    switch (setting) {
    case Setting::Led:
        to.led = from.led;
        break;
    case Setting::Buzzer:
        to.buzzer = from.buzzer;
        break;
    case Setting::Lf125kHz:
        to.lf125kHz = from.lf125kHz;
        break;
    case Setting::Hf13MHz:
        to.hf13MHz = from.hf13MHz;
        break;
    case Setting::Gain:
        to.gain = from.gain;
        break;
    case Setting::ScanMode:
        to.scanMode = from.scanMode;
        break;
    case Setting::ScanInterval:
        to.scanIntervalMs = from.scanIntervalMs;
        break;
    case Setting::HostInterface:
        to.hostInterface = from.hostInterface;
        break;
    case Setting::KeyboardOutput:
        to.keyboardOutput = from.keyboardOutput;
        break;
    // One flag covers both the key type and the key text, so they travel together; copying just
    // one could pair a key with the wrong type.
    case Setting::ClassicKey:
        to.classicKeyType = from.classicKeyType;
        to.classicKey = from.classicKey;
        break;
    case Setting::UltralightKey:
        to.ultralightKey = from.ultralightKey;
        break;
    case Setting::PlusKey:
        to.plusKey = from.plusKey;
        break;
    case Setting::Capitalize:
        to.capitalize = from.capitalize;
        break;
    case Setting::FormatLine:
        to.formatLine = from.formatLine;
        break;
    case Setting::AppendReturn:
        to.appendReturn = from.appendReturn;
        break;
    case Setting::Sak:
        to.sak = from.sak;
        break;
    case Setting::OutputSource:
        to.outputSource = from.outputSource;
        break;
    case Setting::BlockNumber:
        to.blockNumber = from.blockNumber;
        break;
    }
}

// Compares values without looking at presence, so two absent settings would compare by their
// defaults. differing() calls it only once both sides are known to have the setting.
bool sameValue(const ReaderConfig &a, const ReaderConfig &b, Setting setting)
{
    switch (setting) {
    case Setting::Led:
        return a.led == b.led;
    case Setting::Buzzer:
        return a.buzzer == b.buzzer;
    case Setting::Lf125kHz:
        return a.lf125kHz == b.lf125kHz;
    case Setting::Hf13MHz:
        return a.hf13MHz == b.hf13MHz;
    case Setting::Gain:
        return a.gain == b.gain;
    case Setting::ScanMode:
        return a.scanMode == b.scanMode;
    case Setting::ScanInterval:
        return a.scanIntervalMs == b.scanIntervalMs;
    case Setting::HostInterface:
        return a.hostInterface == b.hostInterface;
    case Setting::KeyboardOutput:
        return a.keyboardOutput == b.keyboardOutput;
    case Setting::ClassicKey:
        // Hex digits compare without regard to case.
        return a.classicKeyType == b.classicKeyType && a.classicKey.compare(b.classicKey, Qt::CaseInsensitive) == 0;
    case Setting::UltralightKey:
        return a.ultralightKey.compare(b.ultralightKey, Qt::CaseInsensitive) == 0;
    case Setting::PlusKey:
        return a.plusKey.compare(b.plusKey, Qt::CaseInsensitive) == 0;
    case Setting::Capitalize:
        return a.capitalize == b.capitalize;
    // Unlike the keys, this text compares case-sensitively: "a" and "A" are different lines.
    case Setting::FormatLine:
        return a.formatLine == b.formatLine;
    case Setting::AppendReturn:
        return a.appendReturn == b.appendReturn;
    case Setting::Sak:
        return a.sak == b.sak;
    case Setting::OutputSource:
        return a.outputSource == b.outputSource;
    case Setting::BlockNumber:
        return a.blockNumber == b.blockNumber;
    }
    // Reached only by a value that matches no case; answering false makes differing() report it as
    // a difference rather than hide it.
    return false;
}

} // namespace

const Setting *allSettingsBegin()
{
    return std::begin(orderedSettings);
}

// Points one past the last entry: a bound for loops, not to be dereferenced.
const Setting *allSettingsEnd()
{
    return std::end(orderedSettings);
}

// Works on a copy, so neither input changes. With Gain 30 and Led on here, and only Gain 40
// present in `top`, the result has Gain 40 and Led still on: the default `led` in `top` is not
// marked present and is passed over.
ReaderConfig ReaderConfig::overlaid(const ReaderConfig &top) const
{
    ReaderConfig result = *this;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        if (top.has(*s)) {
            copyValue(result, top, *s);
            // copyValue() leaves presence alone, so without this a setting that only `top` has
            // would arrive with its value but still count as absent.
            result.mark(*s);
        }
    }
    return result;
}

// Equality rests on this: two configurations are equal when the result is empty over all settings.
Settings ReaderConfig::differing(const ReaderConfig &other, Settings among) const
{
    Settings result;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        // Settings absent on both sides are skipped, so leftover values in unmarked members cannot
        // make two configurations differ.
        if (!among.testFlag(*s) || (!has(*s) && !other.has(*s)))
            continue;
        // Presence is tested first: Gain present as 0 on one side and absent on the other is a
        // difference, although both members hold 0.
        if (has(*s) != other.has(*s) || !sameValue(*this, other, *s))
            result |= *s;
    }
    return result;
}

QString settingName(Setting setting)
{
    switch (setting) {
    case Setting::Led:
        return QStringLiteral("Led");
    case Setting::Buzzer:
        return QStringLiteral("Buzzer");
    case Setting::Lf125kHz:
        return QStringLiteral("Lf125kHz");
    case Setting::Hf13MHz:
        return QStringLiteral("Hf13MHz");
    case Setting::Gain:
        return QStringLiteral("Gain");
    case Setting::ScanMode:
        return QStringLiteral("ScanMode");
    case Setting::ScanInterval:
        return QStringLiteral("ScanInterval");
    case Setting::HostInterface:
        return QStringLiteral("HostInterface");
    case Setting::KeyboardOutput:
        return QStringLiteral("KeyboardOutput");
    case Setting::ClassicKey:
        return QStringLiteral("ClassicKey");
    case Setting::UltralightKey:
        return QStringLiteral("UltralightKey");
    case Setting::PlusKey:
        return QStringLiteral("PlusKey");
    case Setting::Capitalize:
        return QStringLiteral("Capitalize");
    case Setting::FormatLine:
        return QStringLiteral("FormatLine");
    case Setting::AppendReturn:
        return QStringLiteral("AppendReturn");
    case Setting::Sak:
        return QStringLiteral("Sak");
    case Setting::OutputSource:
        return QStringLiteral("OutputSource");
    case Setting::BlockNumber:
        return QStringLiteral("BlockNumber");
    }
    // A combination of flags or an unknown value matches no case and gives a null string.
    return QString();
}
