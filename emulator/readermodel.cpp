// SPDX-License-Identifier: GPL-3.0-or-later

#include "readermodel.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

// Turns a firmware text into the numbers that decide what the reader can do, and carries its
// settings between memory and a text file. has(), maxFormatLength() and legacyFormat() work out
// their answer on each call from what setFirmware() parsed. commit() copies working to committed
// and saves it; setStateFile() loads both copies. settingsLines() and applyLine() are the two
// halves of the file format, so a new setting needs a line in both, and a term in operator==, or
// it is lost on reload or missed in comparisons.
bool ReaderSettings::operator==(const ReaderSettings &o) const
{
    return led == o.led && buzzer == o.buzzer && em == o.em && hf == o.hf && gain == o.gain &&
           automaticScan == o.automaticScan && interval == o.interval && iface == o.iface &&
           classicKeyType == o.classicKeyType && classicKey == o.classicKey && ultralightKey == o.ultralightKey &&
           plusKey == o.plusKey && caps == o.caps && appendReturn == o.appendReturn && sak == o.sak &&
           uidOutput == o.uidOutput && block == o.block && formatLine == o.formatLine;
}

ReaderModel::ReaderModel(const QString &firmware, const QString &serial) : m_serial(serial)
{
    setFirmware(firmware);
}

void ReaderModel::setFirmware(const QString &firmware)
{
    m_firmware = firmware;
    // Reset before parsing, so that both early returns leave 1.0 model 0 and not the numbers of
    // the previous firmware.
    m_major = 1;
    m_minor = 0;
    m_model = 0;
    if (firmware.size() <= 2)
        return;
    // One digit on each side of the dot, matched anywhere: "12.3m" reads as 2.3 model "m", while
    // "2.10m" does not match because a digit follows the "1".
    static const QRegularExpression versionPattern(QStringLiteral("(\\d)\\.(\\d)([A-Za-z])"));
    const QRegularExpressionMatch match = versionPattern.match(firmware);
    if (!match.hasMatch())
        return;
    m_major = match.captured(1).toInt();
    m_minor = match.captured(2).toInt();
    // The 2.9 generation renumbered the models.
    const bool newer = m_major > 2 || (m_major == 2 && m_minor == 9);
    // Case matters, and a letter other than m, n or e keeps model 0, as in "1.6F". "2.8m" gives
    // model 3, "2.9m" gives 6 and "3.0e" gives 5.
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
    // Both parts are single digits, so this orders versions correctly: "1.5F" gives 15, which is
    // enough for MfUlev but not for MfPlus. Only model 0 is judged by it.
    const int version = m_major * 10 + m_minor;
    switch (flag) {
    case HfReader:
        return m_model != 2 && m_model != 5;
    case EmReader:
        return m_model == 2 || m_model == 3 || m_model == 5 || m_model == 6;
    case MfPlus:
        return m_model == 0 ? version >= 16 : (m_model == 1 || m_model == 4 || m_model == 6);
    case MfUlev:
        return m_model == 0 ? version >= 15 : (m_model == 1 || m_model == 3 || m_model == 4 || m_model == 6);
    case IfSwitch:
        // IfSwitch and IfCombo exclude each other: "3.0e" has the first, "3.1e" and "2.9e" the
        // second.
        return m_model == 5 && m_minor == 0;
    case IfCombo:
        return m_model == 4 || m_model == 6 || (m_model == 5 && m_minor != 0);
    case IndLed:
        return m_model == 0 || m_model >= 4;
    case IndBuzz:
        return true;
    case DfuMs:
        return m_major > 2 || (m_major == 2 && m_minor > 8);
    }
    return false;
}

bool ReaderModel::hasAll(int flags) const
{
    // Without this, zero would pass the loop with nothing tested and count as supported.
    if (flags == 0)
        return false;
    // Tests one flag per pass, from 1 to 256. It relies on DfuMs being the highest flag; a higher
    // one would need a new bound.
    for (int bit = 1; bit <= DfuMs; bit <<= 1) {
        if ((flags & bit) && !has(Capability(bit)))
            return false;
    }
    return true;
}

int ReaderModel::maxFormatLength() const
{
    // Models 4 to 6 exist only from 2.9 on, so "2.9m" allows 58 and "2.8m" 32. Model 0 stays at 32
    // whatever its version.
    return m_model >= 4 ? 58 : 32;
}

bool ReaderModel::legacyFormat() const
{
    return m_major == 1 && m_minor <= 1;
}

void ReaderModel::commit()
{
    committed = working;
    ++m_commits;
    saveState();
}

void ReaderModel::setStateFile(const QString &path)
{
    // A path without a section for this serial leaves both copies as they are; with one,
    // uncommitted changes in working are replaced too.
    m_stateFile = path;
    loadState();
}

namespace {

// Printable ASCII stays readable in the file; '%' and everything else is escaped.
QByteArray readableEscapes()
{
    // Bytes listed here are left unescaped. The default format "%UID%" is stored as "%25UID%25",
    // and a line break becomes "%0A", which keeps the value on one line.
    QByteArray keep;
    for (char c = 0x20; c < 0x7F; ++c) {
        if (c != '%')
            keep.append(c);
    }
    return keep;
}

QByteArray sectionHeader(const QString &serial)
{
    // Loading and saving both compare whole lines with this text, so a section is found only by
    // its exact serial.
    return '[' + serial.toUtf8() + ']';
}

QList<QByteArray> settingsLines(const ReaderSettings &s)
{
    auto flag = [](bool on) { return QByteArray(on ? "1" : "0"); };
    return {
        "led=" + flag(s.led),
        "buzzer=" + flag(s.buzzer),
        "em=" + flag(s.em),
        "hf=" + flag(s.hf),
        "gain=" + QByteArray::number(s.gain),
        "scan=" + QByteArray(s.automaticScan ? "auto" : "manual"),
        "interval=" + QByteArray::number(s.interval),
        "iface=" + QByteArray::number(s.iface),
        "keytype=" + QByteArray(1, s.classicKeyType),
        "classickey=" + s.classicKey.toHex().toUpper(),
        "ultralightkey=" + s.ultralightKey.toHex().toUpper(),
        "pluskey=" + s.plusKey.toHex().toUpper(),
        "caps=" + flag(s.caps),
        "return=" + flag(s.appendReturn),
        "sak=" + flag(s.sak),
        "uid=" + flag(s.uidOutput),
        "block=" + QByteArray::number(s.block),
        "format=" + s.formatLine.toPercentEncoding(readableEscapes()),
    };
}

// Takes one line into s. An unknown key, a number out of range or a key of the wrong length
// changes nothing, so the field keeps its earlier value; when a key is repeated, the last usable
// line wins.
void applyLine(ReaderSettings &s, const QByteArray &key, const QByteArray &value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    auto hexKey = [&value](QByteArray &target) {
        // The target's present size is the required one: 6, 4 or 16 bytes. Ten hex digits for the
        // classic key make 5 bytes and are refused.
        const QByteArray bytes = QByteArray::fromHex(value);
        if (bytes.size() == target.size())
            target = bytes;
    };
    // A switch is on only for exactly "1", whereas scan is automatic for everything but "manual".
    if (key == "led")
        s.led = value == "1";
    else if (key == "buzzer")
        s.buzzer = value == "1";
    else if (key == "em")
        s.em = value == "1";
    else if (key == "hf")
        s.hf = value == "1";
    else if (key == "gain" && ok && number >= 18 && number <= 48)
        s.gain = number;
    else if (key == "scan")
        s.automaticScan = value != "manual";
    else if (key == "interval" && ok && number >= 0 && number <= 65535)
        s.interval = number;
    else if (key == "iface" && ok && (number == 0 || number == 1))
        s.iface = number;
    else if (key == "keytype" && (value == "A" || value == "B"))
        s.classicKeyType = value.at(0);
    else if (key == "classickey")
        hexKey(s.classicKey);
    else if (key == "ultralightkey")
        hexKey(s.ultralightKey);
    else if (key == "pluskey")
        hexKey(s.plusKey);
    else if (key == "caps")
        s.caps = value == "1";
    else if (key == "return")
        s.appendReturn = value == "1";
    else if (key == "sak")
        s.sak = value == "1";
    else if (key == "uid")
        s.uidOutput = value == "1";
    else if (key == "block" && ok && number >= 0 && number <= 255)
        s.block = number;
    else if (key == "format")
        s.formatLine = QByteArray::fromPercentEncoding(value);
}

QList<QByteArray> readLines(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads like an empty one, which lets the first save start from
    // nothing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // Strips "\r" as well, so a file edited with CRLF line ends still matches its headers and
        // values.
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
    // Starts from the defaults, not from the current settings, so a key absent from the section
    // goes back to its default.
    ReaderSettings loaded;
    for (const QByteArray &line : lines) {
        if (line.startsWith('[')) {
            inSection = line == header;
            found = found || inSection;
            continue;
        }
        const int equals = line.indexOf('=');
        // Cuts at the first "=", so "format=a=b" yields "a=b". The value is not trimmed, because
        // blanks at either end of a format line count.
        if (inSection && equals > 0)
            applyLine(loaded, line.left(equals).trimmed(), line.mid(equals + 1));
    }
    // Nothing is assigned before this point, so a failed load leaves committed and working
    // untouched.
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
    // Starts false to keep lines ahead of the first header. This reader's old section is dropped
    // up to the next "[" line, and its new one goes to the end of the file.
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

    // QSaveFile writes to a temporary file and replaces the real one only in commit(), so a failed
    // write leaves the old state in place and returns false.
    QSaveFile file(m_stateFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray &line : qAsConst(lines))
        file.write(line + '\n');
    return file.commit();
}
