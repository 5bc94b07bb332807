// SPDX-License-Identifier: GPL-3.0-or-later

#include "readermodel.h"

#include <algorithm>
#include <iterator>

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

namespace {

using S = ReaderSettings;
using E = EmulatedSetting;
using M = ReaderModel;

// Holds an emulated reader's settings, works out from its firmware text what it can do, and keeps
// the committed settings in a sectioned text file. One table drives comparison, writing and
// parsing: a row's kind tells which of its member pointers is set, and the code reaches the
// setting through that pointer. Firmware text is reduced to major, minor and model number, and the
// capability predicates are evaluated from those three on every query. loadState() replaces both
// copies of the settings, while saveState() rewrites the file from the committed one.
constexpr E switchRow(const char *settings, const char *key, bool S::*flag, int needs = 0,
                      E::Format format = E::AnyFormat)
{
    // Initialisation is positional, so the values must follow the field order of EmulatedSetting.
    // The trailing anyOfNeeds is left out and keeps its default, false.
    return {settings, key, E::Switch, flag, nullptr, nullptr, nullptr, 0, 1, nullptr, needs, format};
}

constexpr E numberRow(const char *settings, const char *key, int S::*number, int min, int max, int needs = 0,
                      E::Format format = E::AnyFormat)
{
    return {settings, key, E::Number, nullptr, number, nullptr, nullptr, min, max, nullptr, needs, format};
}

constexpr E keyRow(const char *settings, const char *key, QByteArray S::*bytes, int size, int needs)
{
    // The size fills both min and max. applyLine() compares the decoded length with min, so a size
    // of 6 accepts 12 hex digits and refuses 10.
    return {settings, key, E::Bytes, nullptr, nullptr, nullptr, bytes, size, size, nullptr, needs, E::AnyFormat};
}

// availableOn() wants both flags here, which leaves models 3 and 6: the front-end switches do not
// exist on a reader with a single front end.
constexpr int BothFrontEnds = M::HfReader | M::EmReader;

// In the state file's order.
const EmulatedSetting table[] = {
    switchRow("Led", "led", &S::led, M::IndLed),
    switchRow("Buzzer", "buzzer", &S::buzzer, M::IndBuzz),
    switchRow("Lf125kHz", "em", &S::em, BothFrontEnds),
    switchRow("Hf13MHz", "hf", &S::hf, BothFrontEnds),
    numberRow("Gain", "gain", &S::gain, 18, 48, M::HfReader),
    {"ScanMode", "scan", E::Words, &S::automaticScan, nullptr, nullptr, nullptr, 0, 1, "manual auto", 0, E::AnyFormat},
    numberRow("ScanInterval", "interval", &S::interval, 0, 65535),
    // Which of the two the value means depends on the reader: the switch or the keyboard combo.
    {"HostInterface KeyboardOutput", "iface", E::Number, nullptr, &S::iface, nullptr, nullptr, 0, 1, nullptr,
     M::IfSwitch | M::IfCombo, E::AnyFormat, true},
    {"ClassicKey", "keytype", E::Letters, nullptr, nullptr, &S::classicKeyType, nullptr, 0, 0, "AB", M::HfReader,
     E::AnyFormat},
    keyRow("ClassicKey", "classickey", &S::classicKey, 6, M::HfReader),
    keyRow("UltralightKey", "ultralightkey", &S::ultralightKey, 4, M::HfReader | M::MfUlev),
    keyRow("PlusKey", "pluskey", &S::plusKey, 16, M::HfReader | M::MfPlus),
    switchRow("Capitalize", "caps", &S::caps),
    switchRow("AppendReturn", "return", &S::appendReturn, 0, E::LegacyOnly),
    switchRow("Sak", "sak", &S::sak, 0, E::LegacyOnly),
    switchRow("OutputSource", "uid", &S::uidOutput, 0, E::LegacyOnly),
    numberRow("BlockNumber", "block", &S::block, 0, 255, 0, E::LegacyOnly),
    {"FormatLine", "format", E::Text, nullptr, nullptr, nullptr, &S::formatLine, 0, 0, nullptr, 0, E::AnyFormat},
};

QByteArray stateValue(const EmulatedSetting &row, const ReaderSettings &s);

// Reads the one pointer that belongs to the row's kind. The others are null in the table, and
// going through one would be undefined behaviour.
bool sameValue(const EmulatedSetting &row, const ReaderSettings &a, const ReaderSettings &b)
{
    switch (row.kind) {
    case E::Switch:
    case E::Words:
        return a.*row.flag == b.*row.flag;
    case E::Number:
        return a.*row.number == b.*row.number;
    case E::Letters:
        return a.*row.letter == b.*row.letter;
    case E::Bytes:
    case E::Text:
        return a.*row.text == b.*row.text;
    }
    return false;
}

// The reader's capabilities, as its feature word numbers them.
struct CapabilityRow
{
    M::Capability flag;
    const char *name;
    bool (*holds)(int major, int minor, int model);
};

const CapabilityRow capabilityRows[] = {
    {M::HfReader, "hf13MHz", [](int, int, int m) { return m != 2 && m != 5; }},
    {M::EmReader, "lf125kHz", [](int, int, int m) { return m == 2 || m == 3 || m == 5 || m == 6; }},
    {M::MfPlus, "mifarePlus",
     [](int major, int minor, int m) { return m == 0 ? major * 10 + minor >= 16 : (m == 1 || m == 4 || m == 6); }},
    {M::MfUlev, "ultralight",
     [](int major, int minor, int m) {
         // Model 0 goes by version, the others by number alone: 1.5 gives 1 * 10 + 5 = 15 and
         // qualifies, 1.4 gives 14 and does not.
         return m == 0 ? major * 10 + minor >= 15 : (m == 1 || m == 3 || m == 4 || m == 6);
     }},
    {M::IfSwitch, "interfaceSwitch", [](int, int minor, int m) { return m == 5 && minor == 0; }},
    {M::IfCombo, "keyboardCombo", [](int, int minor, int m) { return m == 4 || m == 6 || (m == 5 && minor != 0); }},
    {M::IndLed, "led", [](int, int, int m) { return m == 0 || m >= 4; }},
    {M::IndBuzz, "buzzer", [](int, int, int) { return true; }},
    {M::DfuMs, "massStorageUpgrade", [](int major, int minor, int) { return major > 2 || (major == 2 && minor > 8); }},
};

} // namespace

const EmulatedSetting *emulatedSettingsBegin()
{
    return std::begin(table);
}

const EmulatedSetting *emulatedSettingsEnd()
{
    return std::end(table);
}

const EmulatedSetting *emulatedSetting(const char *stateKey)
{
    for (const EmulatedSetting &row : table) {
        if (qstrcmp(row.stateKey, stateKey) == 0)
            return &row;
    }
    return nullptr;
}

const EmulatedSetting &emulatedRow(const char *stateKey)
{
    const EmulatedSetting *row = emulatedSetting(stateKey);
    if (!row)
        qFatal("the emulator's settings table has no row \"%s\"", stateKey);
    return *row;
}

bool EmulatedSetting::availableOn(const ReaderModel &model) const
{
    const auto hasOne = [&model, this] {
        for (const auto &capability : ReaderModel::capabilityNames()) {
            if ((needs & capability.first) && model.has(M::Capability(capability.first)))
                return true;
        }
        return false;
    };
    // The test for 0 must stay, because hasAll(0) is false. The interface row needs hasOne(): its
    // two capabilities exclude each other, so hasAll() would fail on every reader. Firmware 2.9e,
    // model 5 with minor 9, has IfCombo but not IfSwitch, and that is enough.
    const bool capable = needs == 0 || (anyOfNeeds ? hasOne() : model.hasAll(needs));
    switch (format) {
    case AnyFormat:
        return capable;
    case LegacyOnly:
        return capable && model.legacyFormat();
    }
    return false;
}

QByteArray EmulatedSetting::valueText(const ReaderSettings &settings) const
{
    return kind == Text ? settings.*text : stateValue(*this, settings);
}

bool ReaderSettings::operator==(const ReaderSettings &o) const
{
    // Only members with a table row are compared, so a new member of ReaderSettings needs a row or
    // a difference in it goes unnoticed here and in the state file.
    return std::all_of(std::begin(table), std::end(table),
                       [&](const EmulatedSetting &row) { return sameValue(row, *this, o); });
}

ReaderModel::ReaderModel(const QString &firmware, const QString &serial) : m_serial(serial)
{
    setFirmware(firmware);
}

void ReaderModel::setFirmware(const QString &firmware)
{
    m_firmware = firmware;
    // Reset first, so that both early returns below leave 1.0 model 0 and not the numbers of the
    // previous firmware.
    m_major = 1;
    m_minor = 0;
    m_model = 0;
    if (firmware.size() <= 2)
        return;
    // Both numbers are single digits, and the letter must follow the second directly. "2.10m"
    // therefore does not match and falls back to 1.0 model 0.
    static const QRegularExpression versionPattern(QStringLiteral("(\\d)\\.(\\d)([A-Za-z])"));
    const QRegularExpressionMatch match = versionPattern.match(firmware);
    if (!match.hasMatch())
        return;
    m_major = match.captured(1).toInt();
    m_minor = match.captured(2).toInt();
    // The 2.9 generation renumbered the models.
    const bool newer = m_major > 2 || (m_major == 2 && m_minor == 9);
    // The comparison is case-sensitive, and any other letter leaves model 0. "2.9m" becomes model
    // 6, "2.8m" model 3, and "1.6F" model 0.
    const QString letter = match.captured(3);
    if (letter == QLatin1String("m"))
        m_model = newer ? 6 : 3;
    else if (letter == QLatin1String("n"))
        m_model = newer ? 4 : 1;
    else if (letter == QLatin1String("e"))
        m_model = newer ? 5 : 2;
}

bool ReaderModel::has(Capability flag) const
{
    for (const CapabilityRow &row : capabilityRows) {
        if (row.flag == flag)
            return row.holds(m_major, m_minor, m_model);
    }
    return false;
}

bool ReaderModel::hasAll(int flags) const
{
    if (flags == 0)
        return false;
    // Collects every flag that has a row. The nine rows add up to 511, so a request containing 512
    // leaves a bit over in the last test and is refused.
    int known = 0;
    for (const CapabilityRow &row : capabilityRows) {
        known |= row.flag;
        if ((flags & row.flag) && !row.holds(m_major, m_minor, m_model))
            return false;
    }
    // A flag the reader does not know is a capability it lacks.
    return (flags & ~known) == 0;
}

QList<QPair<int, QByteArray>> ReaderModel::capabilityNames()
{
    QList<QPair<int, QByteArray>> names;
    for (const CapabilityRow &row : capabilityRows)
        names.append({row.flag, row.name});
    return names;
}

int ReaderModel::maxFormatLength() const
{
    return m_model >= 4 ? 58 : 32;
}

bool ReaderModel::legacyFormat() const
{
    return m_major == 1 && m_minor <= 1;
}

void ReaderModel::commit()
{
    // The copy must come first, since saveState() writes the committed settings. The commit counts
    // even when the file cannot be saved.
    committed = working;
    ++m_commits;
    saveState();
}

void ReaderModel::setStateFile(const QString &path)
{
    m_stateFile = path;
    loadState();
}

namespace {

// Printable ASCII stays readable in the file; '%' and everything else is escaped.
QByteArray readableEscapes()
{
    QByteArray keep;
    for (char c = 0x20; c < 0x7F; ++c) {
        // '%' starts an escape, so it must be escaped itself: the default "%UID%" is stored as
        // "%25UID%25". Line breaks are escaped too, which keeps the value on one line.
        if (c != '%')
            keep.append(c);
    }
    return keep;
}

QByteArray sectionHeader(const QString &serial)
{
    return '[' + serial.toUtf8() + ']';
}

QByteArray word(const EmulatedSetting &row, bool on)
{
    const QByteArray words(row.words);
    const int space = words.indexOf(' ');
    return on ? words.mid(space + 1) : words.left(space);
}

QByteArray stateValue(const EmulatedSetting &row, const ReaderSettings &s)
{
    switch (row.kind) {
    case E::Switch:
        return s.*row.flag ? "1" : "0";
    case E::Words:
        return word(row, s.*row.flag);
    case E::Number:
        return QByteArray::number(s.*row.number);
    case E::Letters:
        return QByteArray(1, s.*row.letter);
    case E::Bytes:
        return (s.*row.text).toHex().toUpper();
    case E::Text:
        return (s.*row.text).toPercentEncoding(readableEscapes());
    }
    return {};
}

QList<QByteArray> settingsLines(const ReaderSettings &s)
{
    QList<QByteArray> lines;
    // Rows the current firmware does not offer are written as well, so their values survive a
    // change of firmware.
    for (const EmulatedSetting &row : table)
        lines.append(row.stateKey + QByteArray("=") + stateValue(row, s));
    return lines;
}

// A value out of its range keeps the default.
void applyLine(ReaderSettings &s, const QByteArray &key, const QByteArray &value)
{
    const EmulatedSetting *row = emulatedSetting(key.constData());
    if (!row)
        return;
    bool ok = false;
    const int number = value.toInt(&ok);
    switch (row->kind) {
    case E::Switch:
        s.*row->flag = value == "1";
        break;
    case E::Words:
        s.*row->flag = value != word(*row, false);
        break;
    case E::Number:
        // The bounds are inclusive: a gain of 48 is taken, while 50 or a text that is no number
        // leaves the member as it was.
        if (ok && number >= row->min && number <= row->max)
            s.*row->number = number;
        break;
    case E::Letters:
        if (value.size() == 1 && QByteArray(row->words).contains(value.at(0)))
            s.*row->letter = value.at(0);
        break;
    case E::Bytes: {
        // fromHex() skips characters that are not hex digits, so the check is on the number of
        // decoded bytes, not on the length of the text.
        const QByteArray bytes = QByteArray::fromHex(value);
        if (bytes.size() == row->min)
            s.*row->text = bytes;
        break;
    }
    case E::Text:
        s.*row->text = QByteArray::fromPercentEncoding(value);
        break;
    }
}

QList<QByteArray> readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
    }
    return lines;
}

} // namespace

bool ReaderModel::loadState()
{
    if (m_stateFile.isEmpty())
        return false;
    const QList<QByteArray> lines = readLines(m_stateFile);
    const QByteArray header = sectionHeader(m_serial);
    bool inSection = false;
    bool found = false;
    // Starts from the defaults, so a key missing from the section gets its default and not the
    // value held before the load. Nothing reaches the model until the section has been found.
    ReaderSettings loaded;
    for (const QByteArray &line : lines) {
        if (line.startsWith('[')) {
            inSection = line == header;
            found = found || inSection;
            continue;
        }
        // The first '=' splits the line, so a format text may contain more of them: "format=a=b"
        // gives the value "a=b". The key is trimmed but the value is not, because spaces belong to
        // the format text.
        const int equals = line.indexOf('=');
        if (inSection && equals > 0)
            applyLine(loaded, line.left(equals).trimmed(), line.mid(equals + 1));
    }
    if (!found)
        return false;
    committed = loaded;
    working = loaded;
    return true;
}

bool ReaderModel::saveState() const
{
    if (m_stateFile.isEmpty())
        return false;
    // Other readers' sections are kept as they are.
    const QList<QByteArray> old = readLines(m_stateFile);
    const QByteArray header = sectionHeader(m_serial);
    QList<QByteArray> lines;
    bool skipping = false;
    for (const QByteArray &line : old) {
        if (line.startsWith('['))
            skipping = line == header;
        if (!skipping && !line.isEmpty())
            lines.append(line);
    }
    if (lines.isEmpty())
        lines.append("# Committed settings of emulated Vireo readers, one section per serial number.");
    lines.append(header);
    lines.append(settingsLines(committed));

    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed save
    // leaves the previous file intact.
    QSaveFile file(m_stateFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray &line : qAsConst(lines))
        file.write(line + '\n');
    // Also returns false when one of the writes above failed, which is why their results are not
    // checked there.
    return file.commit();
}
