// SPDX-License-Identifier: GPL-3.0-or-later

#include "hidreader.h"

#include <QtEndian>

#include <cstring>

namespace {

// Command codes of the report protocol.
enum Command : quint8 {
    Version = 1,
    Led = 48,
    Buzzer = 49,
    Gain = 50,
    Interval = 51,
    Keys = 52,
    Caps = 53,
    AppendReturn = 54,
    Sak = 55,
    UidOrBlock = 56,
    Block = 57,
    FormatLine = 58,
    Commit = 63,
    ScanMode = 65,
    HfFrontEnd = 66,
    EmFrontEnd = 67,
    Interface = 68,
    Upgrade = 129,
};

// Switch-like values in a command's data.
constexpr quint8 ValueQuery = 0;
constexpr quint8 ValueOn = 1;
constexpr quint8 ValueOff = 2;

constexpr quint8 KeyQuery = 0x3F;
constexpr quint8 BlockMarker = 0x31;
constexpr quint8 FormatMarker = 0x01;
// 64 - 6 = 58 bytes, since the report id, the command code and the four status bytes come first.
constexpr int AnswerDataSize = HidReader::ReportSize - 6;

} // namespace

HidReader::HidReader(const QString &firmware, const QString &serial, const QString &path, QObject *parent)
    : QObject(parent), m_model(firmware, serial), m_path(path)
{}

QList<int> HidReader::writtenCommands() const
{
    QList<int> commands;
    // A report of fewer than two bytes has no command byte and shows up as -1, so the list keeps
    // one entry per report.
    for (const QByteArray &report : m_written)
        commands.append(report.size() > 1 ? quint8(report.at(1)) : -1);
    return commands;
}

void HidReader::overrideNextAnswer(quint8 command, const QByteArray &data, quint32 status)
{
    // A second override for the same command replaces the first. It waits here until write() has
    // an answer to that command to put it in.
    m_overrides.insert(command, {data, status});
}

void HidReader::refuseCommand(quint8 command, quint32 status)
{
    if (status == 0)
        m_refusals.remove(command);
    else
        m_refusals.insert(command, status);
}

void HidReader::answerWithCode(quint8 command, quint8 code)
{
    if (code == command)
        m_answerCodes.remove(command);
    else
        m_answerCodes.insert(command, code);
}

void HidReader::injectReport(const QByteArray &report)
{
    // Cutting to 64 bytes first keeps the padding count from going negative: a 3-byte report gets
    // 61 zeros, a 70-byte one gets none.
    QByteArray padded = report.left(ReportSize);
    padded.append(QByteArray(ReportSize - padded.size(), '\0'));
    // No empty reads of its own, but it still queues behind the answers already waiting and their
    // delays.
    m_answers.append({padded, 0});
}

void HidReader::sessionOpened()
{
    ++m_openHandles;
    m_model.discardWorking();
}

void HidReader::sessionClosed()
{
    // The count stops at zero, so a close without a matching open cannot make a later open look
    // closed.
    m_openHandles = qMax(0, m_openHandles - 1);
    m_model.discardWorking();
    // The queue belongs to the reader and not to a handle, so closing one handle also drops the
    // answers another one is waiting for.
    m_answers.clear();
}

int HidReader::write(const unsigned char *data, size_t length)
{
    const QByteArray report(reinterpret_cast<const char *>(data), int(length));
    m_written.append(report);
    emit reportWritten(report);
    // After failReadsAfter(2, 3) the first write leaves 1 and the second reaches 0, which allows
    // three more reads; the fourth returns -1. The count then stays at 0, so later writes do not
    // start it again. It runs before the checks below, so failed and unanswered writes count too.
    if (m_failAfter > 0 && --m_failAfter == 0)
        m_readsLeft = m_readsBeforeFailure;
    if (m_writeFails)
        return -1;
    // The write itself succeeds here; the program only notices that no answer ever comes.
    if (m_silent || m_upgrade)
        return int(length);

    // answer() reads fixed positions, so a short report must be filled up with zeros first. A
    // missing value then reads as 0, which is a query for most commands.
    QByteArray padded = report.left(ReportSize);
    padded.append(QByteArray(ReportSize - padded.size(), '\0'));
    const quint8 command = quint8(padded.at(1));
    const int commitsBefore = m_model.commitCount();
    const auto refusal = m_refusals.constFind(command);
    // A refused command never reaches answer(), so the settings stay as they were. An override
    // below is different: answer() has already run and its change to the settings stands, only the
    // reply is exchanged.
    QByteArray reply = refusal != m_refusals.constEnd() ? makeAnswer(command, *refusal, {}) : answer(padded);
    if (!reply.isEmpty()) {
        const auto override = m_overrides.constFind(command);
        if (override != m_overrides.constEnd()) {
            reply = makeAnswer(command, override->status, override->data);
            m_overrides.erase(override);
        }
        // Set last, so that the report id and answer code knobs also apply to refusals and
        // overridden answers.
        reply[0] = char(m_reportId);
        reply[1] = char(m_answerCodes.value(command, command));
        m_answers.append({reply, m_answerDelay});
    }
    // Emitted after the answer is queued, so a slot connected to it can already see that answer in
    // pendingAnswers().
    if (m_model.commitCount() != commitsBefore)
        emit committed();
    return int(length);
}

int HidReader::read(unsigned char *data, size_t length)
{
    // Zero means the allowed reads are used up, while -1 means no failure is planned. From here
    // m_readsFail keeps every later read failing.
    if (m_readsLeft == 0)
        m_readsFail = true;
    if (m_readsFail)
        return -1;
    if (m_readsLeft > 0)
        --m_readsLeft;
    if (m_answers.isEmpty())
        return 0;
    Pending &next = m_answers.first();
    // Only the front answer counts down. With a delay of 2, two queued answers A and B come out as
    // 0, 0, A, 0, 0, B.
    if (next.emptyReadsLeft > 0) {
        --next.emptyReadsLeft;
        return 0;
    }
    // The whole report leaves the queue even when the caller's buffer is shorter; the bytes that
    // do not fit are lost to later reads.
    const QByteArray report = m_answers.takeFirst().report;
    const size_t n = qMin(length, size_t(report.size()));
    std::memcpy(data, report.constData(), n);
    emit reportRead(report.left(int(n)));
    return int(n);
}

QByteArray HidReader::makeAnswer(quint8 command, quint32 status, const QByteArray &data) const
{
    // Starting from 64 zero bytes pads short data and leaves no stale bytes behind it.
    QByteArray report(ReportSize, '\0');
    report[0] = char(ReportId);
    report[1] = char(command);
    qToLittleEndian<quint32>(status, report.data() + 2);
    const QByteArray body = data.left(AnswerDataSize);
    std::memcpy(report.data() + 6, body.constData(), size_t(body.size()));
    return report;
}

QByteArray HidReader::unsupported(quint8 command) const
{
    // An empty array stands for no answer, and write() queues nothing for it.
    if (m_unsupportedSilent)
        return {};
    return makeAnswer(command, StatusUnsupported, {});
}

QByteArray HidReader::switchAnswer(quint8 command, quint8 value, bool *setting)
{
    if (value == ValueOn)
        *setting = true;
    else if (value == ValueOff)
        *setting = false;
    else if (value != ValueQuery)
        return unsupported(command);
    // The answer gives the state after the change, as 1 or 0 and not in the command's coding:
    // setting 2 (off) is answered with 0.
    return makeAnswer(command, 0, QByteArray(1, *setting ? 1 : 0));
}

// Data is the padded rest of the report, so it carries zeros after the key. Each stored key is
// therefore cut to the fixed length in its emulatedRow() entry.
QByteArray HidReader::keyAnswer(const QByteArray &data)
{
    ReaderSettings &s = m_model.working;
    const char type = data.at(0);
    const QByteArray bytes = data.mid(1);
    QByteArray answerData;
    if (quint8(type) == KeyQuery) {
        // The query returns all three keys one after the other, whether or not this model can set
        // the last two.
        answerData = QByteArray(1, s.classicKeyType) + s.classicKey + s.ultralightKey + s.plusKey;
    } else if (type == 'A' || type == 'B') {
        s.classicKeyType = type;
        s.classicKey = bytes.left(emulatedRow("classickey").min);
        answerData = QByteArray(1, type) + s.classicKey;
    } else if (type == 'U' && emulatedRow("ultralightkey").availableOn(m_model)) {
        s.ultralightKey = bytes.left(emulatedRow("ultralightkey").min);
        answerData = QByteArray(1, type) + s.ultralightKey;
    } else if (type == 'X' && emulatedRow("pluskey").availableOn(m_model)) {
        s.plusKey = bytes.left(emulatedRow("pluskey").min);
        answerData = QByteArray(1, type) + s.plusKey;
    } else {
        return unsupported(Keys);
    }
    // Changes only the letter in the answer; the stored key type keeps its value.
    if (m_keyLetter)
        answerData[0] = m_keyLetter;
    return makeAnswer(Keys, 0, answerData);
}

QByteArray HidReader::answer(const QByteArray &report)
{
    // The report must already be padded to full length, as write() does, because the cases below
    // read its bytes without checking the size.
    const quint8 command = quint8(report.at(1));
    const QByteArray data = report.mid(2);
    const quint8 value = quint8(data.at(0));
    ReaderModel &m = m_model;
    ReaderSettings &s = m.working;
    // The reader has a setting's command where it has the setting; the report protocol's own
    // conditions (no format line on the legacy firmware, the interface switch alone) are below.
    const auto has = [&m](const char *setting) { return emulatedRow(setting).availableOn(m); };
    const bool legacy = m.legacyFormat();

    if (quint8(report.at(0)) != ReportId)
        return {};

    switch (command) {
    case Version: {
        // One byte of the 58 goes to the length in front, so the text may take 57. "2.9m" is sent
        // as 4 followed by its four characters.
        const QByteArray text = m.firmware().toLatin1().left(AnswerDataSize - 1);
        return makeAnswer(command, 0, char(text.size()) + text);
    }
    case Led:
        return has("led") ? switchAnswer(command, value, &s.led) : unsupported(command);
    case Buzzer:
        return has("buzzer") ? switchAnswer(command, value, &s.buzzer) : unsupported(command);
    case Caps:
        return has("caps") ? switchAnswer(command, value, &s.caps) : unsupported(command);
    case AppendReturn:
        return has("return") ? switchAnswer(command, value, &s.appendReturn) : unsupported(command);
    case Sak:
        return has("sak") ? switchAnswer(command, value, &s.sak) : unsupported(command);
    case UidOrBlock:
        return has("uid") ? switchAnswer(command, value, &s.uidOutput) : unsupported(command);
    case HfFrontEnd:
        return has("hf") ? switchAnswer(command, value, &s.hf) : unsupported(command);
    case EmFrontEnd:
        return has("em") ? switchAnswer(command, value, &s.em) : unsupported(command);
    case Gain: {
        const EmulatedSetting &gain = emulatedRow("gain");
        // The query value is let through before the range check, since 0 lies below the smallest
        // gain and would be refused otherwise.
        if (!gain.availableOn(m) || (value != ValueQuery && (value < gain.min || value > gain.max)))
            return unsupported(command);
        if (value != ValueQuery)
            s.gain = value;
        return makeAnswer(command, 0, QByteArray(1, char(s.gain)));
    }
    case Interval: {
        // Two zero bytes ask; 0 ms cannot be set over this link.
        const quint16 interval = qFromLittleEndian<quint16>(data.constData());
        if (interval != 0)
            s.interval = interval;
        QByteArray answerData(2, '\0');
        qToLittleEndian<quint16>(quint16(s.interval), answerData.data());
        return makeAnswer(command, 0, answerData);
    }
    case Keys:
        return has("classickey") ? keyAnswer(data) : unsupported(command);
    case Block:
        if (!has("block") || (value != ValueQuery && value != BlockMarker))
            return unsupported(command);
        // The number follows the marker: 0x31, 5 selects block 5. Any byte value is taken.
        if (value == BlockMarker)
            s.block = quint8(data.at(1));
        return makeAnswer(command, 0, QByteArray(1, char(s.block)));
    case FormatLine: {
        if (legacy || (value != ValueQuery && value != FormatMarker))
            return unsupported(command);
        if (value == FormatMarker) {
            // One byte more than the limit is taken, so text that is too long can be told from
            // text that just fits. With a limit of 10, eleven characters without a zero are
            // refused instead of being cut to ten.
            QByteArray text = data.mid(1, m.maxFormatLength() + 1);
            const int zero = text.indexOf('\0');
            if (zero >= 0)
                text.truncate(zero);
            if (text.size() > m.maxFormatLength())
                return unsupported(command);
            s.formatLine = text;
        }
        return makeAnswer(command, 0, s.formatLine);
    }
    case ScanMode:
        if (value == ValueOn)
            s.automaticScan = true;
        else if (value == ValueOff)
            s.automaticScan = false;
        else if (value != ValueQuery)
            return unsupported(command);
        return makeAnswer(command, 0, QByteArray(1, s.automaticScan ? 1 : 0));
    case Interface:
        if (!m.has(ReaderModel::IfSwitch) || value > ValueOff)
            return unsupported(command);
        // The link counts from 1 and the setting from 0: value 2 stores 1, and the answer turns it
        // back into 2.
        if (value != ValueQuery)
            s.iface = value == ValueOn ? 0 : 1;
        return makeAnswer(command, 0, QByteArray(1, char(s.iface == 0 ? ValueOn : ValueOff)));
    case Commit:
        // With a failure status the working settings stay uncommitted, and write() sees an
        // unchanged commit count and emits no committed().
        if (m_commitStatus == 0)
            m.commit();
        return makeAnswer(command, m_commitStatus, {});
    case Upgrade:
        // The flag stays set, so write() returns early for every later report.
        m_upgrade = true;
        return {};
    default:
        return unsupported(command);
    }
}
