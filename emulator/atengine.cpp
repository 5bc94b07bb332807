// SPDX-License-Identifier: GPL-3.0-or-later

#include "atengine.h"

namespace {

// Answers text commands one at a time against an in-memory reader model, and holds the framing
// around them on the link. A caller cuts frames with takeFrame, strips the "AT" with commandIn,
// passes the rest to handle and turns the returned lines into bytes with onTheWire. handle deals
// with the session commands itself and leaves settings to query and then set, which each walk a
// static table of rows pairing a command with a setting and a function. Both work on the model's
// working settings, which "+P" commits and "H" normally discards.
const QByteArray Ok = "OK";
const QByteArray Error = "ERROR";

bool isDecimal(const QByteArray &text)
{
    // Nine digits at most keep the value within an int: 999999999 fits, while ten digits could
    // overflow toInt() in setNumber. Leading zeros pass, so "048" counts as 48.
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
    // The length must match exactly, and every character is checked because QByteArray::fromHex
    // skips invalid characters instead of reporting them.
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
    // An empty value or "?" fails here too, and *setting then keeps its old value.
    if (value != "0" && value != "1")
        return false;
    *setting = value == "1";
    return true;
}

} // namespace

AtEngine::AtEngine(const QString &firmware, const QString &serial) : m_model(firmware, serial) {}

bool AtEngine::takeFrame(QByteArray &input, QByteArray *frame)
{
    // Without a "\r" the input stays untouched, so a partial frame can be completed by later
    // bytes.
    const int end = input.indexOf('\r');
    if (end < 0)
        return false;
    *frame = input.left(end);
    input.remove(0, end + 1);
    // A terminal's "\r\n" leaves its "\n" at the head of the next frame: "ATH\r\nATI\r" yields
    // "ATH", then "\nATI", which becomes "ATI".
    while (frame->startsWith('\n'))
        frame->remove(0, 1);
    return true;
}

bool AtEngine::commandIn(const QByteArray &frame, QByteArray *command)
{
    // Only this comparison ignores case. The command itself keeps its case, since "+h" and "+H"
    // are different commands. A bare "AT" gives an empty command, which handle answers with OK.
    if (frame.size() < 2 || frame.left(2).toUpper() != "AT")
        return false;
    *command = frame.mid(2);
    return true;
}

QByteArray AtEngine::onTheWire(const QList<QByteArray> &lines, const QByteArray &lineEnd)
{
    // No lines give no bytes, so a command taken in upgrade mode puts nothing on the link.
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + lineEnd;
    return bytes;
}

QList<QByteArray> AtEngine::handle(const QByteArray &command, bool *committedNow)
{
    // Cleared before any early return, so the caller does not see a stale true from an earlier
    // command.
    if (committedNow)
        *committedNow = false;
    if (m_upgrade)
        return {};
    // Forced errors are prefixes of the text after "AT" and win over all handling below: "+K"
    // fails both "+K?" and "+KA...". qAsConst keeps the loop from detaching the list.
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
        // Null and empty differ here: a null text means the normal "S/N" line, while an empty but
        // non-null one is sent as an empty line.
        if (m_serialLine && !m_serialLineText.isNull())
            lines.append(m_serialLineText);
        else if (m_serialLine)
            lines.append(m_model.serial().isEmpty() ? QByteArray("S/N") : "S/N " + m_model.serial().toLatin1());
        lines.append(Ok);
        return lines;
    }
    if (command == "H") {
        if (!m_keepsWorking)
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
        // This command still gets its OK; the check at the top silences the ones after it until
        // leaveUpgradeMode().
        m_upgrade = true;
        return {Ok};
    }
    // A query the reader lacks answers nothing and is no set command either: ERROR.
    QList<QByteArray> lines = query(command);
    // An empty list means "not answered as a query", so the command goes on to set().
    if (!lines.isEmpty()) {
        lines.append(Ok);
        return lines;
    }
    return {set(command) ? Ok : Error};
}

namespace {

// The reader's side of the session's tables: a query or set-command prefix, the setting it is
// about (its state-file key: the reader has the command where it has the setting), a capability
// the command needs beyond the setting's own (0: none), and what it answers or does.
struct QueryRow
{
    const char *query;
    const char *setting;
    int alsoNeeds;
    QList<QByteArray> (*answer)(const ReaderModel &m, const ReaderSettings &s);
};

using Model = ReaderModel;

// Rows are matched on the whole command, so their order does not matter. The lambdas capture
// nothing, which lets them convert to plain function pointers.
const QueryRow queryRows[] = {
    {"+m?", "em", 0, [](const Model &, const ReaderSettings &s) -> QList<QByteArray> { return {"+m" + flag(s.em)}; }},
    {"+h?", "hf", 0, [](const Model &, const ReaderSettings &s) -> QList<QByteArray> { return {"+h" + flag(s.hf)}; }},
    {"+L?", "led", 0, [](const Model &, const ReaderSettings &s) -> QList<QByteArray> { return {"+L" + flag(s.led)}; }},
    {"+Z?", "buzzer", 0,
     [](const Model &, const ReaderSettings &s) -> QList<QByteArray> { return {"+Z" + flag(s.buzzer)}; }},
    {"+G?", "gain", 0,
     [](const Model &, const ReaderSettings &s) -> QList<QByteArray> { return {"+G=" + QByteArray::number(s.gain)}; }},
    {"+T?", "interval", 0,
     [](const Model &, const ReaderSettings &s) -> QList<QByteArray> {
         return {"+T" + QByteArray::number(s.interval)};
     }},
    {"+K?", "classickey", 0,
     [](const Model &m, const ReaderSettings &s) {
         // One query reports all the keys; the Ultralight and Plus keys have set commands but no
         // query row of their own.
         QList<QByteArray> lines{'+' + QByteArray(1, s.classicKeyType) + hex(s.classicKey)};
         if (m.has(Model::MfUlev))
             lines.append("+U" + hex(s.ultralightKey));
         if (m.has(Model::MfPlus))
             lines.append("+X" + hex(s.plusKey));
         return lines;
     }},
    {"+SCAN?", "scan", 0,
     [](const Model &, const ReaderSettings &s) -> QList<QByteArray> {
         // The setting is a bool, so a reader set with "+SCAN1" answers "+SCAN=2".
         return {QByteArray(s.automaticScan ? "+SCAN=2" : "+SCAN=0")};
     }},
    {"+H?", "iface", Model::IfCombo,
     [](const Model &, const ReaderSettings &s) -> QList<QByteArray> { return {"+H" + flag(s.iface == 0)}; }},
    {"+IF?", "iface", Model::IfSwitch,
     [](const Model &, const ReaderSettings &s) -> QList<QByteArray> {
         return {QByteArray(s.iface == 0 ? "+IF=H" : "+IF=C")};
     }},
    // The text protocol has no separate output options: every firmware keeps a format line here.
    {"+F?", "format", 0,
     [](const Model &, const ReaderSettings &s) -> QList<QByteArray> { return {"+F=" + s.formatLine}; }},
};

// A set command's value (the text after its prefix) into the working settings; false when
// it is out of range.
struct SetRow
{
    const char *prefix;
    const char *setting;
    int alsoNeeds;
    bool (*apply)(const Model &m, ReaderSettings &s, const QByteArray &value);
};

// A number in the range of its row.
bool setNumber(const QByteArray &value, const char *key, int *setting)
{
    // Both limits are inclusive, and the digit check comes first so that toInt() sees only numbers
    // it can convert.
    const EmulatedSetting &row = emulatedRow(key);
    if (!isDecimal(value) || value.toInt() < row.min || value.toInt() > row.max)
        return false;
    *setting = value.toInt();
    return true;
}

// A key of its row's length, in hex digits.
bool setKey(const QByteArray &value, const char *key, QByteArray *setting)
{
    // The row's min is the key length in bytes, at two digits each: a 6-byte key needs 12 digits.
    if (!isHex(value, 2 * emulatedRow(key).min))
        return false;
    *setting = QByteArray::fromHex(value);
    return true;
}

// Longer prefixes first: "+KU" before "+K", "+SCAN" before "+S...".
const SetRow setRows[] = {
    {"+m", "em", 0, [](const Model &, ReaderSettings &s, const QByteArray &v) { return setSwitch(v, &s.em); }},
    {"+h", "hf", 0, [](const Model &, ReaderSettings &s, const QByteArray &v) { return setSwitch(v, &s.hf); }},
    {"+L", "led", 0, [](const Model &, ReaderSettings &s, const QByteArray &v) { return setSwitch(v, &s.led); }},
    {"+Z", "buzzer", 0, [](const Model &, ReaderSettings &s, const QByteArray &v) { return setSwitch(v, &s.buzzer); }},
    {"+G=", "gain", 0,
     [](const Model &, ReaderSettings &s, const QByteArray &v) { return setNumber(v, "gain", &s.gain); }},
    {"+KU", "ultralightkey", 0,
     [](const Model &, ReaderSettings &s, const QByteArray &v) {
         return setKey(v, "ultralightkey", &s.ultralightKey);
     }},
    {"+KX", "pluskey", 0,
     [](const Model &, ReaderSettings &s, const QByteArray &v) { return setKey(v, "pluskey", &s.plusKey); }},
    {"+KA", "classickey", 0,
     [](const Model &, ReaderSettings &s, const QByteArray &v) {
         // The key is checked before the type changes, so a rejected key leaves both as they were.
         if (!setKey(v, "classickey", &s.classicKey))
             return false;
         s.classicKeyType = 'A';
         return true;
     }},
    {"+KB", "classickey", 0,
     [](const Model &, ReaderSettings &s, const QByteArray &v) {
         if (!setKey(v, "classickey", &s.classicKey))
             return false;
         s.classicKeyType = 'B';
         return true;
     }},
    {"+T", "interval", 0,
     [](const Model &, ReaderSettings &s, const QByteArray &v) { return setNumber(v, "interval", &s.interval); }},
    {"+SCAN", "scan", 0,
     [](const Model &, ReaderSettings &s, const QByteArray &v) {
         if (v != "0" && v != "1" && v != "2")
             return false;
         s.automaticScan = v != "0";
         return true;
     }},
    {"+H", "iface", Model::IfCombo,
     [](const Model &, ReaderSettings &s, const QByteArray &v) {
         bool keyboardEnabled = false;
         if (!setSwitch(v, &keyboardEnabled))
             return false;
         // The switch is inverted: "+H1" stores iface 0, the keyboard side, which "+H?" reports as
         // "+H1" again.
         s.iface = keyboardEnabled ? 0 : 1;
         return true;
     }},
    {"+IF=", "iface", Model::IfSwitch,
     [](const Model &, ReaderSettings &s, const QByteArray &v) {
         const QByteArray value = v.toUpper();
         if (value != "H" && value != "C")
             return false;
         s.iface = value == "H" ? 0 : 1;
         return true;
     }},
    {"+F=", "format", 0,
     [](const Model &m, ReaderSettings &s, const QByteArray &v) {
         // The limit counts bytes and is itself allowed. The text is stored exactly as sent.
         if (v.size() > m.maxFormatLength())
             return false;
         s.formatLine = v;
         return true;
     }},
};

bool hasCommand(const Model &m, const char *setting, int alsoNeeds)
{
    // Both "+H" and "+IF" are about "iface"; alsoNeeds decides which of them a reader understands.
    return emulatedRow(setting).availableOn(m) && (alsoNeeds == 0 || m.hasAll(alsoNeeds));
}

} // namespace

QList<QByteArray> AtEngine::query(const QByteArray &command) const
{
    for (const QueryRow &row : queryRows) {
        // The answer comes from the working settings, so it shows changes not yet committed.
        // handle appends the OK.
        if (command == row.query)
            return hasCommand(m_model, row.setting, row.alsoNeeds) ? row.answer(m_model, m_model.working)
                                                                   : QList<QByteArray>();
    }
    return {};
}

// The first row whose prefix starts the command decides, even when the reader lacks it: "+KU"
// on a reader without the Ultralight key is an ERROR, not a Classic key.
bool AtEngine::set(const QByteArray &command)
{
    for (const SetRow &row : setRows) {
        if (command.startsWith(row.prefix)) {
            if (!hasCommand(m_model, row.setting, row.alsoNeeds))
                return false;
            // The row gets just the value: "+G=30" passes "30". Each row validates before it
            // stores, so a false result leaves the working settings unchanged.
            return row.apply(m_model, m_model.working, command.mid(int(qstrlen(row.prefix))));
        }
    }
    return false;
}
