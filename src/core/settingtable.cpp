// SPDX-License-Identifier: GPL-3.0-or-later

// The table of settings. A new setting is a member of ReaderConfig, a flag of Setting and a
// row here; the links then need the command that carries it.

#include "settingtable.h"

#include "capabilities.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// The member is a template argument, not a captured value, so each instance is a plain function
// whose address fits the function pointers in Choices.
template <typename Enum, Enum ReaderConfig::*member> int getEnum(const ReaderConfig &c)
{
    return int(c.*member);
}
// The cast checks nothing: the caller must pass an index from 0 to the choice's count less one.
template <typename Enum, Enum ReaderConfig::*member> void setEnum(ReaderConfig &c, int index)
{
    c.*member = Enum(index);
}

// The enums count from 0 in the order of these names.
const char *const scanModes[] = {"automatic", "manual"};
const char *const hostInterfaces[] = {"hid", "cdc"};
const char *const keyboardOutputs[] = {"enabled", "blocked"};
const char *const outputSources[] = {"uid", "block"};
const char *const keyTypes[] = {"A", "B"};

// The 2 is the length of the name array and is not derived from it; a word added there needs the
// count raised here and in the choices like it.
const Choices scanModeChoices{scanModes, 2, getEnum<ScanMode, &ReaderConfig::scanMode>,
                              setEnum<ScanMode, &ReaderConfig::scanMode>};
const Choices hostInterfaceChoices{hostInterfaces, 2, getEnum<HostInterface, &ReaderConfig::hostInterface>,
                                   setEnum<HostInterface, &ReaderConfig::hostInterface>};
const Choices keyboardOutputChoices{keyboardOutputs, 2, getEnum<KeyboardOutput, &ReaderConfig::keyboardOutput>,
                                    setEnum<KeyboardOutput, &ReaderConfig::keyboardOutput>};
const Choices outputSourceChoices{outputSources, 2, getEnum<OutputSource, &ReaderConfig::outputSource>,
                                  setEnum<OutputSource, &ReaderConfig::outputSource>};
// The key type is kept as a letter, not as an enum, so these two functions translate it. Anything
// but 'B' reads as index 0 and any index but 1 writes 'A', so the index always fits the two names.
const Choices keyTypeChoices{keyTypes, 2, [](const ReaderConfig &c) { return c.classicKeyType == 'B' ? 1 : 0; },
                             [](ReaderConfig &c, int index) { c.classicKeyType = index == 1 ? 'B' : 'A'; }};

// Ranges as the form's.
constexpr int minGain = 18;
constexpr int maxGain = 48;
constexpr int maxScanIntervalMs = 65535;
constexpr int maxBlockNumber = 255;
// Hex digits, two to a byte: 12, 8 and 32 digits make keys of 6, 4 and 16 bytes.
constexpr int classicKeyDigits = 12;
constexpr int ultralightKeyDigits = 8;
constexpr int plusKeyDigits = 32;

// The rules, as the capability table and the two protocols have them.
constexpr CapabilityRule onBoth{0, 0, Carriage::ReadWrite, Carriage::ReadWrite};
// Flags joined with | are all required: HF_Reader | EM_Reader asks for both, not for either one.
constexpr CapabilityRule needing(int flags)
{
    return {flags, 0, Carriage::ReadWrite, Carriage::ReadWrite};
}
// The report protocol has no query for the interface, the text protocol no capitalization and
// no legacy output options; the report protocol's legacy firmware has those instead of a format line.
constexpr CapabilityRule interfaceSwitch{IF_Switch, 0, Carriage::WriteOnly, Carriage::ReadWrite};
// The second value excludes: a firmware with IF_Switch does not have this setting, even when it
// has IF_Combo as well.
constexpr CapabilityRule keyboardCombo{IF_Combo, IF_Switch, Carriage::None, Carriage::ReadWrite};
constexpr CapabilityRule hidOnly{0, 0, Carriage::ReadWrite, Carriage::None};
constexpr CapabilityRule formatLineRule{0, 0, Carriage::NotLegacy, Carriage::ReadWrite};
constexpr CapabilityRule legacyOutput{0, 0, Carriage::LegacyOnly, Carriage::None};

// The row builders fill SettingRow by position, so their lists must follow the order of its
// members. Each sets the kind together with the pointer that belongs to it; settingValue() picks
// the pointer by the kind, and a mismatch would make it use a null one.
constexpr SettingRow flagRow(Setting setting, const char *name, const char *section, const char *member,
                             bool ReaderConfig::*flag, CapabilityRule rule)
{
    return {setting, name, section, member, ValueKind::Flag, flag, nullptr, nullptr, nullptr, 0, 0, nullptr, rule};
}

constexpr SettingRow numberRow(Setting setting, const char *name, const char *section, const char *member,
                               int ReaderConfig::*number, int min, int max, CapabilityRule rule)
{
    return {setting, name,    section, member, ValueKind::Number, nullptr, number,
            nullptr, nullptr, min,     max,    nullptr,           rule};
}

// All three member pointers stay null: a choice's value is reached through get and set of its
// Choices, which lets an enum and a letter share one kind.
constexpr SettingRow choiceRow(Setting setting, const char *name, const char *section, const char *member,
                               const Choices *choices, CapabilityRule rule)
{
    return {setting, name, section, member, ValueKind::Choice, nullptr, nullptr, nullptr, choices, 0, 0, nullptr, rule};
}

// Keys are the reader's secrets and live in the "mifare" section.
constexpr SettingRow keyRow(Setting setting, const char *name, const char *member, QString ReaderConfig::*text,
                            int digits, CapabilityRule rule, const char *typeMember = nullptr,
                            const Choices *types = nullptr)
{
    return {setting, name,  "mifare", member, ValueKind::Key, nullptr, nullptr,
            text,    types, digits,   digits, typeMember,     rule};
}

// Uses the same `text` pointer as a key. Only the kind tells the two apart, and with it whether
// isSecretSetting() marks the value as secret.
constexpr SettingRow textRow(Setting setting, const char *name, const char *section, const char *member,
                             QString ReaderConfig::*text, CapabilityRule rule)
{
    return {setting, name, section, member, ValueKind::Text, nullptr, nullptr, text, nullptr, 0, 0, nullptr, rule};
}

// In the order of a profile's members; a section's rows stay together.
const SettingRow rows[] = {
    flagRow(Setting::Led, "Led", "indicators", "led", &ReaderConfig::led, needing(IND_Led)),
    flagRow(Setting::Buzzer, "Buzzer", "indicators", "buzzer", &ReaderConfig::buzzer, needing(IND_Buzz)),
    // Only a reader with both front ends lets them be switched.
    flagRow(Setting::Lf125kHz, "Lf125kHz", "rfid", "lf125kHz", &ReaderConfig::lf125kHz, needing(HF_Reader | EM_Reader)),
    flagRow(Setting::Hf13MHz, "Hf13MHz", "rfid", "hf13MHz", &ReaderConfig::hf13MHz, needing(HF_Reader | EM_Reader)),
    numberRow(Setting::Gain, "Gain", nullptr, "gain", &ReaderConfig::gain, minGain, maxGain, needing(HF_Reader)),
    choiceRow(Setting::ScanMode, "ScanMode", "scanning", "mode", &scanModeChoices, onBoth),
    numberRow(Setting::ScanInterval, "ScanInterval", "scanning", "intervalMs", &ReaderConfig::scanIntervalMs, 0,
              maxScanIntervalMs, onBoth),
    choiceRow(Setting::HostInterface, "HostInterface", nullptr, "hostInterface", &hostInterfaceChoices,
              interfaceSwitch),
    choiceRow(Setting::KeyboardOutput, "KeyboardOutput", nullptr, "keyboardOutput", &keyboardOutputChoices,
              keyboardCombo),
    flagRow(Setting::Capitalize, "Capitalize", "output", "capitalize", &ReaderConfig::capitalize, hidOnly),
    textRow(Setting::FormatLine, "FormatLine", "output", "formatLine", &ReaderConfig::formatLine, formatLineRule),
    choiceRow(Setting::OutputSource, "OutputSource", "legacyOutput", "source", &outputSourceChoices, legacyOutput),
    numberRow(Setting::BlockNumber, "BlockNumber", "legacyOutput", "block", &ReaderConfig::blockNumber, 0,
              maxBlockNumber, legacyOutput),
    flagRow(Setting::AppendReturn, "AppendReturn", "legacyOutput", "appendReturn", &ReaderConfig::appendReturn,
            legacyOutput),
    flagRow(Setting::Sak, "Sak", "legacyOutput", "sak", &ReaderConfig::sak, legacyOutput),
    keyRow(Setting::ClassicKey, "ClassicKey", "classicKey", &ReaderConfig::classicKey, classicKeyDigits,
           needing(HF_Reader), "classicKeyType", &keyTypeChoices),
    keyRow(Setting::UltralightKey, "UltralightKey", "ultralightKey", &ReaderConfig::ultralightKey, ultralightKeyDigits,
           needing(HF_Reader | MF_Ulev)),
    keyRow(Setting::PlusKey, "PlusKey", "plusKey", &ReaderConfig::plusKey, plusKeyDigits, needing(HF_Reader | MF_Plus)),
};

// The form's order: the keys before the output options, the legacy ones as their page shows them.
const Setting shownOrder[] = {
    Setting::Led,          Setting::Buzzer,        Setting::Lf125kHz,
    Setting::Hf13MHz,      Setting::Gain,          Setting::ScanMode,
    Setting::ScanInterval, Setting::HostInterface, Setting::KeyboardOutput,
    Setting::ClassicKey,   Setting::UltralightKey, Setting::PlusKey,
    Setting::Capitalize,   Setting::FormatLine,    Setting::AppendReturn,
    Setting::Sak,          Setting::OutputSource,  Setting::BlockNumber,
};

} // namespace

// Together with settingRowsEnd() this spans a half-open range over a static array: the pointers
// stay valid while the program runs, and the end itself must not be read.
const SettingRow *settingRowsBegin()
{
    return std::begin(rows);
}

const SettingRow *settingRowsEnd()
{
    return std::end(rows);
}

const SettingRow *findSettingRow(Setting setting)
{
    // One row per flag, found by the flag's bit.
    static const auto byBit = [] {
        // Built once, on the first call. The entries start as null, so a bit without a row yields
        // null and not a stray pointer.
        std::array<const SettingRow *, 32> index{};
        // A flag is filed under the number of its lowest set bit: 0x10 goes to index 4. Two rows
        // with the same flag would share an entry, and the later row would win.
        for (const SettingRow &row : rows)
            index[size_t(__builtin_ctz(quint32(row.setting)))] = &row;
        return index;
    }();
    // Zero is caught first because the bit count is undefined for it. Any other value gives 0 to
    // 31, within the array. A combination of flags finds only the row of its lowest bit: 0x14
    // looks up index 2.
    return quint32(setting) == 0 ? nullptr : byBit[size_t(__builtin_ctz(quint32(setting)))];
}

const SettingRow &settingRow(Setting setting)
{
    // qFatal() ends the program, so the reference returned below is never made from null. Code
    // that has to test for a missing row calls findSettingRow() instead.
    const SettingRow *row = findSettingRow(setting);
    // A flag without a row is a setting half added: stop with its bit rather than crash later.
    if (!row)
        qFatal("setting %#x has no row in the settings table", unsigned(setting));
    return *row;
}

const Setting *shownOrderBegin()
{
    return std::begin(shownOrder);
}

const Setting *shownOrderEnd()
{
    return std::end(shownOrder);
}

QJsonValue settingValue(const ReaderConfig &config, Setting setting)
{
    // Undefined differs from a JSON null: a QJsonObject does not store a member that is given it,
    // so an absent setting leaves no trace in an object built from these values.
    if (!config.has(setting))
        return QJsonValue(QJsonValue::Undefined);
    const SettingRow &row = settingRow(setting);
    // There is no default case, so a compiler can warn when a new kind is not handled; the return
    // after the switch serves a value outside the enum.
    switch (row.kind) {
    case ValueKind::Flag:
        return config.*row.flag;
    case ValueKind::Number:
        return config.*row.number;
    case ValueKind::Choice:
        // The index is used unchecked, so the configuration must hold one of the choice's values.
        return QLatin1String(row.choices->names[row.choices->get(config)]);
    case ValueKind::Key: {
        // Upper case gives one spelling for the same key, whichever way it was entered. With type
        // B, digits that start with ab12 come out starting with "B:AB12".
        const QString digits = (config.*row.text).toUpper();
        return row.choices ? QLatin1String(row.choices->names[row.choices->get(config)]) + QLatin1Char(':') + digits
                           : digits;
    }
    case ValueKind::Text:
        return config.*row.text;
    }
    return QJsonValue(QJsonValue::Undefined);
}

bool isSecretSetting(Setting setting)
{
    // Decided by the kind, so a setting added with keyRow() counts as secret without being listed
    // anywhere else.
    return settingRow(setting).kind == ValueKind::Key;
}

QString settingPath(Setting setting)
{
    const SettingRow &row = settingRow(setting);
    const QString member = QLatin1String(row.member);
    // A row without a section sits directly in "settings" and gets no dot: "hostInterface", but
    // "indicators.led".
    return row.section ? QLatin1String(row.section) + QLatin1Char('.') + member : member;
}
