// SPDX-License-Identifier: GPL-3.0-or-later

#include "atengine.h"

namespace {

const QByteArray Ok = "OK";
const QByteArray Error = "ERROR";

// Classic, Ultralight and Plus keys, in hex digits.
constexpr int ClassicKeyDigits = 12;
constexpr int UltralightKeyDigits = 8;
constexpr int PlusKeyDigits = 32;

bool isDecimal(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool isHex(const QByteArray &text, int digits)
{
    if (text.size() != digits)
        return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

QByteArray flag(bool on)
{
    return on ? "1" : "0";
}

QByteArray hex(const QByteArray &bytes)
{
    return bytes.toHex().toUpper();
}

// "0" or "1" into a switch; anything else is out of range.
bool setSwitch(const QByteArray &value, bool *setting)
{
    if (value != "0" && value != "1")
        return false;
    *setting = value == "1";
    return true;
}

} // namespace

AtEngine::AtEngine(const QString &firmware, const QString &serial) : m_model(firmware, serial) {}

bool AtEngine::takeFrame(QByteArray &input, QByteArray *frame)
{
    const int end = input.indexOf('\r');
    if (end < 0)
        return false;
    *frame = input.left(end);
    input.remove(0, end + 1);
    while (frame->startsWith('\n'))
        frame->remove(0, 1);
    return true;
}

bool AtEngine::commandIn(const QByteArray &frame, QByteArray *command)
{
    if (frame.size() < 2 || frame.left(2).toUpper() != "AT")
        return false;
    *command = frame.mid(2);
    return true;
}

QByteArray AtEngine::onTheWire(const QList<QByteArray> &lines, const QByteArray &lineEnd)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + lineEnd;
    return bytes;
}

QList<QByteArray> AtEngine::handle(const QByteArray &command, bool *committedNow)
{
    if (committedNow)
        *committedNow = false;
    if (m_upgrade)
        return {};
    for (const QString &pattern : qAsConst(m_errorOn)) {
        if (command.startsWith(pattern.toLatin1()))
            return {Error};
    }

    if (command.isEmpty())
        return {Ok}; // a bare "AT", as a terminal user types to see whether anyone is there
    if (command == "I") {
        QList<QByteArray> lines;
        if (m_versionLine)
            lines.append("Vireo RFID reader " + m_model.firmware().toLatin1());
        if (m_serialLine && !m_serialLineText.isNull())
            lines.append(m_serialLineText);
        else if (m_serialLine)
            lines.append(m_model.serial().isEmpty() ? QByteArray("S/N") : "S/N " + m_model.serial().toLatin1());
        lines.append(Ok);
        return lines;
    }
    if (command == "H") {
        m_model.discardWorking();
        return {Ok};
    }
    if (command == "+P") {
        m_model.commit();
        if (committedNow)
            *committedNow = true;
        return {Ok};
    }
    if (command == "+X") {
        m_upgrade = true;
        return {Ok};
    }
    static const QList<QByteArray> queries{"+m?", "+h?",    "+L?", "+Z?",  "+G?", "+T?",
                                           "+K?", "+SCAN?", "+H?", "+IF?", "+F?"};
    if (queries.contains(command)) {
        QList<QByteArray> lines = query(command);
        if (lines.isEmpty())
            return {Error};
        lines.append(Ok);
        return lines;
    }
    return {set(command) ? Ok : Error};
}

QList<QByteArray> AtEngine::query(const QByteArray &command) const
{
    const ReaderModel &m = m_model;
    const ReaderSettings &s = m.working;
    const bool both = m.hasAll(ReaderModel::HfReader | ReaderModel::EmReader);
    const bool hf = m.has(ReaderModel::HfReader);

    if (command == "+m?" && both)
        return {"+m" + flag(s.em)};
    if (command == "+h?" && both)
        return {"+h" + flag(s.hf)};
    if (command == "+L?" && m.has(ReaderModel::IndLed))
        return {"+L" + flag(s.led)};
    if (command == "+Z?" && m.has(ReaderModel::IndBuzz))
        return {"+Z" + flag(s.buzzer)};
    if (command == "+G?" && hf)
        return {"+G=" + QByteArray::number(s.gain)};
    if (command == "+T?")
        return {"+T" + QByteArray::number(s.interval)};
    if (command == "+K?" && hf) {
        QList<QByteArray> lines{'+' + QByteArray(1, s.classicKeyType) + hex(s.classicKey)};
        if (m.has(ReaderModel::MfUlev))
            lines.append("+U" + hex(s.ultralightKey));
        if (m.has(ReaderModel::MfPlus))
            lines.append("+X" + hex(s.plusKey));
        return lines;
    }
    if (command == "+SCAN?")
        return {QByteArray(s.automaticScan ? "+SCAN=2" : "+SCAN=0")};
    if (command == "+H?" && m.has(ReaderModel::IfCombo))
        return {"+H" + flag(s.iface == 0)};
    if (command == "+IF?" && m.has(ReaderModel::IfSwitch))
        return {QByteArray(s.iface == 0 ? "+IF=H" : "+IF=C")};
    // The text protocol has no separate output options: every firmware keeps a format line here.
    if (command == "+F?")
        return {"+F=" + s.formatLine};
    return {};
}

bool AtEngine::set(const QByteArray &command)
{
    ReaderModel &m = m_model;
    ReaderSettings &s = m.working;
    const bool both = m.hasAll(ReaderModel::HfReader | ReaderModel::EmReader);
    const bool hf = m.has(ReaderModel::HfReader);
    auto valueAfter = [&command](const char *prefix) { return command.mid(int(qstrlen(prefix))); };

    // Longer prefixes first: "+KU" before "+K", "+SCAN" before "+S...".
    if (command.startsWith("+m") && both)
        return setSwitch(valueAfter("+m"), &s.em);
    if (command.startsWith("+h") && both)
        return setSwitch(valueAfter("+h"), &s.hf);
    if (command.startsWith("+L") && m.has(ReaderModel::IndLed))
        return setSwitch(valueAfter("+L"), &s.led);
    if (command.startsWith("+Z") && m.has(ReaderModel::IndBuzz))
        return setSwitch(valueAfter("+Z"), &s.buzzer);
    if (command.startsWith("+G=") && hf) {
        const QByteArray value = valueAfter("+G=");
        if (!isDecimal(value) || value.toInt() < 18 || value.toInt() > 48)
            return false;
        s.gain = value.toInt();
        return true;
    }
    if (command.startsWith("+KU")) {
        const QByteArray value = valueAfter("+KU");
        if (!hf || !m.has(ReaderModel::MfUlev) || !isHex(value, UltralightKeyDigits))
            return false;
        s.ultralightKey = QByteArray::fromHex(value);
        return true;
    }
    if (command.startsWith("+KX")) {
        const QByteArray value = valueAfter("+KX");
        if (!hf || !m.has(ReaderModel::MfPlus) || !isHex(value, PlusKeyDigits))
            return false;
        s.plusKey = QByteArray::fromHex(value);
        return true;
    }
    if (command.startsWith("+KA") || command.startsWith("+KB")) {
        const QByteArray value = valueAfter("+KA");
        if (!hf || !isHex(value, ClassicKeyDigits))
            return false;
        s.classicKeyType = command.at(2);
        s.classicKey = QByteArray::fromHex(value);
        return true;
    }
    if (command.startsWith("+T")) {
        const QByteArray value = valueAfter("+T");
        if (!isDecimal(value) || value.toInt() > 65535)
            return false;
        s.interval = value.toInt();
        return true;
    }
    if (command.startsWith("+SCAN")) {
        const QByteArray value = valueAfter("+SCAN");
        if (value != "0" && value != "1" && value != "2")
            return false;
        s.automaticScan = value != "0";
        return true;
    }
    if (command.startsWith("+H") && m.has(ReaderModel::IfCombo)) {
        bool keyboardEnabled = false;
        if (!setSwitch(valueAfter("+H"), &keyboardEnabled))
            return false;
        s.iface = keyboardEnabled ? 0 : 1;
        return true;
    }
    if (command.startsWith("+IF=") && m.has(ReaderModel::IfSwitch)) {
        const QByteArray value = valueAfter("+IF=").toUpper();
        if (value != "H" && value != "C")
            return false;
        s.iface = value == "H" ? 0 : 1;
        return true;
    }
    if (command.startsWith("+F=")) {
        const QByteArray value = valueAfter("+F=");
        if (value.size() > m.maxFormatLength())
            return false;
        s.formatLine = value;
        return true;
    }
    return false;
}
