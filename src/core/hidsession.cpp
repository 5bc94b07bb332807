// SPDX-License-Identifier: GPL-3.0-or-later

// The HID report protocol: one 64-byte output report per command, each answer
// polled for, and the read and write chains in which each answer's handler
// stores what it received, says so, and sends the next command.

#include "hidsession.h"

#include "capabilities.h"
#include "logging.h"

#include <QtEndian>

#include <hidapi.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// Command codes; an answer echoes the code of the command it answers.
enum HidCmd : quint8 {
    Version = 0x01,
    Led = 0x30,
    Buzzer = 0x31,
    Gain = 0x32,
    Interval = 0x33,
    Keys = 0x34,
    Capitalize = 0x35,
    AppendReturn = 0x36,
    Sak = 0x37,
    UidOrBlock = 0x38,
    BlockNumber = 0x39,
    FormatLine = 0x3A,
    EndWrite = 0x3F,
    ScanMode = 0x41,
    HfFrontEnd = 0x42,
    EmFrontEnd = 0x43,
    Interface = 0x44,
    Upgrade = 0x81,
};

// Report layout: both directions carry report id 2 and the command code first.
constexpr quint8 ReportId = 2;
constexpr int ReportSize = 64;
constexpr int OutDataOffset = 2;
constexpr int OutDataSize = ReportSize - OutDataOffset; // 62
constexpr int InStatusOffset = 2;
constexpr int InDataOffset = 6;
constexpr int InDataSize = ReportSize - InDataOffset; // 58
constexpr int VersionTextMax = InDataSize - 1;        // the length byte comes first

// Data bytes of the switch-like settings.
constexpr quint8 AskState = 0;
constexpr quint8 SwitchOn = 1;
constexpr quint8 SwitchOff = 2;
constexpr quint8 KeysQuery = 0x3F;
constexpr quint8 BlockNumberPrefix = 0x31;
constexpr quint8 FormatLinePrefix = 0x01;

// Type letters of the card-key command.
constexpr quint8 ClassicKeyA = 'A';
constexpr quint8 ClassicKeyB = 'B';
constexpr quint8 UltralightKey = 'U';
constexpr quint8 PlusKey = 'X';
constexpr quint8 KeyRefused = 'P';
constexpr int ClassicKeyBytes = 6;
constexpr int UltralightKeyBytes = 4;
constexpr int PlusKeyBytes = 16;

// Firmware from which key A, like key B, goes on to the Ultralight key.
const QVersionNumber UltralightAfterKeyA(1, 5, 0);
// The firmware whose 13.56 MHz switch may need a second attempt.
constexpr int HfRetryMajor = 2;

quint8 switchValue(bool on)
{
    return on ? SwitchOn : SwitchOff;
}

QByteArray bytes(std::initializer_list<quint8> values)
{
    QByteArray data;
    for (quint8 value : values)
        data += char(value);
    return data;
}

QString keyText(const quint8 *bytes, int count)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), count).toHex().toUpper();
}

QByteArray reportBytes(const quint8 *report, int size)
{
    return QByteArray(reinterpret_cast<const char *>(report), size);
}

// The format line answer: Latin-1, up to its terminating zero.
QString formatLineText(const quint8 *data)
{
    const auto *text = reinterpret_cast<const char *>(data);
    return QString::fromLatin1(text, int(qstrnlen(text, InDataSize)));
}

QByteArray keyData(quint8 type, const QString &hexText)
{
    return QByteArray(1, char(type)) + QByteArray::fromHex(hexText.toLatin1());
}

} // namespace

HidSession::HidSession(QObject *parent) : HidSession(Policy(), parent) {}

HidSession::HidSession(const Policy &policy, QObject *parent) : ReaderSession(parent), m_policy(policy)
{
    m_pollTimer.setInterval(m_policy.pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &HidSession::poll);
}

HidSession::~HidSession()
{
    closeHandle();
}

bool HidSession::openPath(const QByteArray &path)
{
    close();
    hid_device *device = hid_open_path(path.constData());
    if (!device) {
        qCDebug(vireoSession).noquote() << path << "cannot be opened";
        return false;
    }
    // A poll must never block: hid_read returns 0 at once when no report waits.
    hid_set_nonblocking(device, 1);
    attach(device, path);
    return true;
}

void HidSession::attach(hid_device *device, const QByteArray &path)
{
    close();
    m_device = device;
    m_path = path;
    setState(State::Idle);
}

void HidSession::read()
{
    ++m_exchange;
    m_writing = false;
    m_desired = nullptr;
    m_reported = ReaderConfig();
    setState(State::Reading);
    qCDebug(vireoSession).noquote() << m_path << "read";
    send(HidCmd::Version, {});
}

// The version answer opens the write chain.
void HidSession::write(ConfigSource desired)
{
    ++m_exchange;
    m_writing = true;
    m_desired = std::move(desired);
    setState(State::Writing);
    qCDebug(vireoSession).noquote() << m_path << "write";
    send(HidCmd::Version, {});
}

// The reader leaves for its boot loader at once; no answer comes.
void HidSession::upgrade()
{
    ++m_exchange;
    qCDebug(vireoSession).noquote() << m_path << "upgrade";
    send(HidCmd::Upgrade, {});
}

void HidSession::close()
{
    ++m_exchange;
    m_awaited = NoAnswerAwaited;
    m_replyCountdown = 0;
    closeHandle();
    setState(State::Closed);
}

void HidSession::closeHandle()
{
    m_pollTimer.stop();
    if (!m_device)
        return;
    hid_close(m_device);
    m_device = nullptr;
    qCDebug(vireoSession).noquote() << m_path << "closed";
}

bool HidSession::send(quint8 command, const QByteArray &data)
{
    m_outReport[0] = ReportId;
    m_outReport[1] = command;
    // Bytes past the data are cleared too, so no earlier key bytes linger in the buffer.
    std::fill(m_outReport.begin() + OutDataOffset, m_outReport.end(), 0);
    std::memcpy(m_outReport.data() + OutDataOffset, data.constData(), std::min<int>(data.size(), OutDataSize));
    m_replyCountdown = m_policy.replyPolls;
    m_awaited = command;
    if (!m_device)
        return false;
    if (m_policy.pollIntervalMs > 0)
        m_pollTimer.start();
    qCDebug(vireoLinkHid).noquote() << m_path << ">"
                                    << maskedHidReport(reportBytes(m_outReport.data(), ReportSize), false);
    return hid_write(m_device, m_outReport.data(), m_outReport.size()) > ReportSize - 1;
}

bool HidSession::sendValue(quint8 command, quint8 value)
{
    return send(command, QByteArray(1, char(value)));
}

bool HidSession::next(quint8 command, const QByteArray &data)
{
    return current() && send(command, data);
}

bool HidSession::nextValue(quint8 command, quint8 value)
{
    return next(command, QByteArray(1, char(value)));
}

// One poll step. Each step takes at most one report and counts down the polls
// left for the outstanding answer.
void HidSession::poll()
{
    if (!m_device) {
        m_pollTimer.stop();
        return;
    }
    const int received = hid_read(m_device, m_inReport.data(), m_inReport.size());
    if (received < 0) {
        fail(LinkFailure::CommunicationError);
        return;
    }
    if (received > 0)
        qCDebug(vireoLinkHid).noquote() << m_path << "<"
                                        << maskedHidReport(
                                               reportBytes(m_inReport.data(), std::min(received, ReportSize)), true);
    // A report too short to hold its status is no answer: a missing status must not read as success.
    // Nor is a report for another command than the one sent: taken as an answer it would stop the
    // countdown or carry the chain on from the wrong step.
    if (received >= InDataOffset && m_inReport[0] == ReportId && m_inReport[1] == m_awaited) {
        // Taken off the buffer before it is interpreted: a handler may poll again inside a signal.
        // A short report must not be read together with the tail of the previous one.
        std::array<quint8, ReportSize> answer{};
        std::copy_n(m_inReport.begin(), std::min(received, ReportSize), answer.begin());
        m_replyCountdown = 0;
        m_awaited = NoAnswerAwaited;
        m_pollTimer.stop();
        const quint32 status = qFromLittleEndian<quint32>(answer.data() + InStatusOffset);
        handleAnswer(answer[1], status, answer.data() + InDataOffset);
        return;
    }
    // Nothing waiting, or a report that is no answer.
    if (m_replyCountdown > 0 && --m_replyCountdown == 0)
        fail(LinkFailure::NotResponding);
}

// The link is closed before the failure is told, so nothing a handler does meanwhile reads again.
void HidSession::fail(LinkFailure failure)
{
    ++m_exchange;
    m_awaited = NoAnswerAwaited;
    m_replyCountdown = 0;
    closeHandle();
    qCDebug(vireoSession).noquote() << m_path
                                    << (failure == LinkFailure::NotResponding ? "not responding" : "read failed");
    reportFailure(failure);
}

void HidSession::handleAnswer(quint8 command, quint32 status, const quint8 *data)
{
    const quint64 outer = m_answering;
    m_answering = m_exchange;
    interpret(command, status, data);
    m_answering = outer;
}

bool HidSession::carries(Setting setting) const
{
    return ::carries(setting, m_firmware, Link::Hid);
}

// Late binding: asked each time a set command is built, never taken once at the start,
// because the 13.56 MHz comparison, the interface choice and edits made while a write
// runs all depend on the value of that moment.
ReaderConfig HidSession::desired() const
{
    return m_desired ? m_desired() : ReaderConfig();
}

void HidSession::received(Setting setting)
{
    m_reported.mark(setting);
    if (current())
        emit settingReceived(setting);
}

void HidSession::available(Setting setting, bool on)
{
    if (current())
        emit settingAvailable(setting, on);
}

// One answer of the chains: what a read does with it and what a write does with it. Each stores
// what it received, says so, and sends the next command of its chain; the rows follow the
// chains' order, the three quirks have hooks of their own (hfAnswerWhileWriting: the 13.56 MHz
// retry; keysWritten: the key echo; the interface row: its status).
struct HidChainRow
{
    quint8 command;
    void (*whileReading)(HidSession &s, quint32 status, const quint8 *data);
    void (*whileWriting)(HidSession &s, quint32 status, const quint8 *data);
};

const HidChainRow HidSession::chainTable[] = {
    {HidCmd::Version,
     [](HidSession &s, quint32, const quint8 *data) {
         s.applyVersion(data);
         if (s.carries(Setting::Lf125kHz))
             s.nextValue(HidCmd::EmFrontEnd, AskState);
         else
             s.readIndicators();
     },
     [](HidSession &s, quint32, const quint8 *data) {
         s.applyVersion(data);
         if (s.carries(Setting::Lf125kHz))
             s.nextValue(HidCmd::EmFrontEnd, switchValue(s.desired().lf125kHz));
         else
             s.writeIndicators();
     }},
    {HidCmd::EmFrontEnd,
     [](HidSession &s, quint32, const quint8 *data) {
         if (s.storeSwitch(&ReaderConfig::lf125kHz, Setting::Lf125kHz, data))
             s.nextValue(HidCmd::HfFrontEnd, AskState);
     },
     [](HidSession &s, quint32, const quint8 *data) {
         if (!s.storeSwitch(&ReaderConfig::lf125kHz, Setting::Lf125kHz, data))
             return;
         s.m_hfRetries = 0;
         s.nextValue(HidCmd::HfFrontEnd, switchValue(s.desired().hf13MHz));
     }},
    // While reading the answer is taken only from readers that can switch both front ends;
    // while writing it is only compared, whatever the front ends.
    {HidCmd::HfFrontEnd,
     [](HidSession &s, quint32, const quint8 *data) {
         if (s.storeSwitch(&ReaderConfig::hf13MHz, Setting::Hf13MHz, data))
             s.readIndicators();
     },
     [](HidSession &s, quint32, const quint8 *data) { s.hfAnswerWhileWriting(data); }},
    {HidCmd::Led,
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::led, data[0] != 0, Setting::Led);
         if (s.carries(Setting::Buzzer))
             s.nextValue(HidCmd::Buzzer, AskState);
         else
             s.readTuning();
     },
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::led, data[0] != 0, Setting::Led);
         s.nextValue(HidCmd::Buzzer, switchValue(s.desired().buzzer));
     }},
    {HidCmd::Buzzer,
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::buzzer, data[0] != 0, Setting::Buzzer);
         s.readTuning();
     },
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::buzzer, data[0] != 0, Setting::Buzzer);
         if (s.carries(Setting::Gain))
             s.nextValue(HidCmd::Gain, quint8(s.desired().gain));
         else
             s.writeInterval();
     }},
    {HidCmd::Gain,
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::gain, int(data[0]), Setting::Gain);
         s.next(HidCmd::Interval, QByteArray(2, 0));
     },
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::gain, int(data[0]), Setting::Gain);
         s.writeInterval();
     }},
    {HidCmd::Interval,
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::scanIntervalMs, data[0] | data[1] << 8, Setting::ScanInterval);
         if (s.carries(Setting::ClassicKey))
             s.nextValue(HidCmd::Keys, KeysQuery);
         else
             s.nextValue(HidCmd::ScanMode, AskState);
     },
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::scanIntervalMs, data[0] | data[1] << 8, Setting::ScanInterval);
         if (s.carries(Setting::ClassicKey))
             s.writeKey(s.desired().classicKeyType == ClassicKeyA ? ClassicKeyA : ClassicKeyB);
         else
             s.writeScanMode();
     }},
    {HidCmd::Keys, [](HidSession &s, quint32, const quint8 *data) { s.keysRead(data); },
     [](HidSession &s, quint32, const quint8 *data) { s.keysWritten(data); }},
    // Only "manual" is reported as 0; any other value is automatic.
    {HidCmd::ScanMode,
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::scanMode, data[0] == 0 ? ScanMode::Manual : ScanMode::Automatic, Setting::ScanMode);
         s.nextValue(HidCmd::Capitalize, AskState);
     },
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::scanMode, data[0] == 0 ? ScanMode::Manual : ScanMode::Automatic, Setting::ScanMode);
         s.nextValue(HidCmd::Capitalize, switchValue(s.desired().capitalize));
     }},
    {HidCmd::Capitalize,
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::capitalize, data[0] != 0, Setting::Capitalize);
         s.nextValue(s.carries(Setting::FormatLine) ? HidCmd::FormatLine : HidCmd::AppendReturn, AskState);
     },
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::capitalize, data[0] != 0, Setting::Capitalize);
         if (s.carries(Setting::FormatLine))
             s.writeFormatLine();
         else
             s.nextValue(HidCmd::AppendReturn, switchValue(s.desired().appendReturn));
     }},
    // The legacy output options, in their own chain.
    {HidCmd::AppendReturn,
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::appendReturn, data[0] != 0, Setting::AppendReturn);
         s.nextValue(HidCmd::Sak, AskState);
     },
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::appendReturn, data[0] != 0, Setting::AppendReturn);
         s.nextValue(HidCmd::Sak, switchValue(s.desired().sak));
     }},
    {HidCmd::Sak,
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::sak, data[0] != 0, Setting::Sak);
         s.nextValue(HidCmd::UidOrBlock, AskState);
     },
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::sak, data[0] != 0, Setting::Sak);
         s.nextValue(HidCmd::UidOrBlock, switchValue(s.desired().outputSource == OutputSource::Uid));
     }},
    {HidCmd::UidOrBlock,
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::outputSource, data[0] != 0 ? OutputSource::Uid : OutputSource::Block,
                 Setting::OutputSource);
         s.nextValue(HidCmd::BlockNumber, AskState);
     },
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::outputSource, data[0] != 0 ? OutputSource::Uid : OutputSource::Block,
                 Setting::OutputSource);
         s.next(HidCmd::BlockNumber, bytes({BlockNumberPrefix, quint8(s.desired().blockNumber)}));
     }},
    {HidCmd::BlockNumber,
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::blockNumber, int(data[0]), Setting::BlockNumber);
         s.finishRead();
     },
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::blockNumber, int(data[0]), Setting::BlockNumber);
         s.writeInterface();
     }},
    {HidCmd::FormatLine,
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::formatLine, formatLineText(data), Setting::FormatLine);
         s.finishRead();
     },
     [](HidSession &s, quint32, const quint8 *data) {
         s.store(&ReaderConfig::formatLine, formatLineText(data), Setting::FormatLine);
         s.writeInterface();
     }},
    // The interface is reported only with a good status; a write commits after it.
    {HidCmd::Interface, [](HidSession &s, quint32 status, const quint8 *data) { s.interfaceAnswer(status, data); },
     [](HidSession &s, quint32 status, const quint8 *data) {
         s.interfaceAnswer(status, data);
         s.next(HidCmd::EndWrite);
     }},
    {HidCmd::EndWrite, [](HidSession &s, quint32 status, const quint8 *) { s.commitAnswer(status); },
     [](HidSession &s, quint32 status, const quint8 *) { s.commitAnswer(status); }},
};

void HidSession::interpret(quint8 command, quint32 status, const quint8 *data)
{
    const bool writing = m_writing;

    // A set command the reader refused ends the write before the commit, so nothing half
    // written is kept; the version query that opens the write sets nothing.
    if (writing && status != 0 && command != HidCmd::Version) {
        qCDebug(vireoSession).noquote() << m_path << "command" << command << "refused, status" << status;
        setState(State::Idle);
        emit writeFailed(status);
        return;
    }
    // Unknown codes (and the upgrade command, which has no answer) are ignored.
    for (const HidChainRow &row : chainTable) {
        if (row.command == command) {
            (writing ? row.whileWriting : row.whileReading)(*this, status, data);
            return;
        }
    }
}

template <typename Value, typename Member>
void HidSession::store(Member ReaderConfig::*member, Value value, Setting setting)
{
    m_reported.*member = value;
    received(setting);
}

// The front ends are taken only from readers that can switch both; false for the others, whose
// chain stops here.
bool HidSession::storeSwitch(bool ReaderConfig::*member, Setting setting, const quint8 *data)
{
    if (!carries(setting))
        return false;
    store(member, data[0] != 0, setting);
    return true;
}

// Firmware 2 may not take the 13.56 MHz switch at the first attempt: it is repeated once.
void HidSession::hfAnswerWhileWriting(const quint8 *data)
{
    const bool reported = data[0] != 0;
    const bool wanted = desired().hf13MHz;
    if (m_hfRetries == 0 && m_firmware.majorVersion() == HfRetryMajor && reported != wanted) {
        ++m_hfRetries;
        nextValue(HidCmd::HfFrontEnd, switchValue(wanted));
        return;
    }
    writeIndicators();
}

void HidSession::interfaceAnswer(quint32 status, const quint8 *data)
{
    if (status == 0)
        store(&ReaderConfig::hostInterface, data[0] == SwitchOff ? HostInterface::Cdc : HostInterface::Hid,
              Setting::HostInterface);
}

void HidSession::commitAnswer(quint32 status)
{
    setState(State::Idle);
    if (status == 0)
        emit writeFinished();
    else
        emit writeFailed(status);
}

void HidSession::finishRead()
{
    if (!current())
        return;
    setState(State::Idle);
    emit readFinished();
}

// Stores the version answer; the handler of versionReceived sees the new firmware
// before the next command is built from it.
void HidSession::applyVersion(const quint8 *data)
{
    const int length = std::min<int>(data[0], VersionTextMax);
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data + 1), length);
    setFirmware(firmwareFromHidText(text), text);
    qCDebug(vireoSession).noquote() << m_path << "firmware" << text;
    if (current())
        emit versionReceived();
}

// The indicator step of a read: LED, else buzzer, else the tuning step.
void HidSession::readIndicators()
{
    if (carries(Setting::Led))
        nextValue(HidCmd::Led, AskState);
    else if (carries(Setting::Buzzer))
        nextValue(HidCmd::Buzzer, AskState);
    else
        readTuning();
}

// The tuning step of a read: gain on 13.56 MHz readers, else the scan interval.
void HidSession::readTuning()
{
    if (carries(Setting::Gain))
        nextValue(HidCmd::Gain, AskState);
    else
        next(HidCmd::Interval, QByteArray(2, 0));
}

void HidSession::writeIndicators()
{
    if (carries(Setting::Led))
        nextValue(HidCmd::Led, switchValue(desired().led));
    else
        nextValue(HidCmd::Buzzer, switchValue(desired().buzzer));
}

void HidSession::writeInterval()
{
    const int interval = desired().scanIntervalMs;
    next(HidCmd::Interval, bytes({quint8(interval & 0xFF), quint8(interval >> 8 & 0xFF)}));
}

void HidSession::writeScanMode()
{
    nextValue(HidCmd::ScanMode, desired().scanMode == ScanMode::Automatic ? SwitchOn : SwitchOff);
}

// The line goes out with a terminating zero unless it fills the firmware's limit.
void HidSession::writeFormatLine()
{
    const QByteArray line = desired().formatLine.toLatin1();
    QByteArray data = char(FormatLinePrefix) + line;
    if (line.size() < maxFormatLength(m_firmware))
        data += '\0';
    next(HidCmd::FormatLine, data);
}

// The end of a write: the host interface where it can be switched, then the commit.
void HidSession::writeInterface()
{
    if (carries(Setting::HostInterface))
        nextValue(HidCmd::Interface, desired().hostInterface == HostInterface::Hid ? SwitchOn : SwitchOff);
    else
        next(HidCmd::EndWrite);
}

void HidSession::writeKey(quint8 type)
{
    switch (type) {
    case ClassicKeyA:
    case ClassicKeyB:
        next(HidCmd::Keys, keyData(type, desired().classicKey));
        break;
    case UltralightKey:
        next(HidCmd::Keys, keyData(type, desired().ultralightKey));
        break;
    case PlusKey:
        next(HidCmd::Keys, keyData(type, desired().plusKey));
        break;
    }
}

// The read answer carries all keys at once: the Classic key with its type,
// then the Ultralight and the Plus key.
void HidSession::keysRead(const quint8 *data)
{
    if (data[0] != ClassicKeyA && data[0] != ClassicKeyB) {
        if (current()) {
            setState(State::Idle);
            emit answerRejected(Setting::ClassicKey);
        }
        return;
    }
    m_reported.classicKeyType = char(data[0]);
    m_reported.classicKey = keyText(data + 1, ClassicKeyBytes);
    received(Setting::ClassicKey);
    if (carries(Setting::UltralightKey)) {
        available(Setting::UltralightKey, true);
        m_reported.ultralightKey = keyText(data + 1 + ClassicKeyBytes, UltralightKeyBytes);
        received(Setting::UltralightKey);
    } else {
        available(Setting::UltralightKey, false);
    }
    if (carries(Setting::PlusKey)) {
        available(Setting::PlusKey, true);
        m_reported.plusKey = keyText(data + 1 + ClassicKeyBytes + UltralightKeyBytes, PlusKeyBytes);
        received(Setting::PlusKey);
    }
    nextValue(HidCmd::ScanMode, AskState);
}

// While writing, each key is sent on its own and echoed back; the echo's type
// letter decides which key follows.
void HidSession::keysWritten(const quint8 *data)
{
    switch (data[0]) {
    case ClassicKeyA:
    case ClassicKeyB:
        m_reported.classicKeyType = char(data[0]);
        m_reported.classicKey = keyText(data + 1, ClassicKeyBytes);
        received(Setting::ClassicKey);
        // Key B goes on wherever the firmware has the Ultralight key, key A only from 1.5 on.
        if (data[0] == ClassicKeyA ? m_firmware >= UltralightAfterKeyA : carries(Setting::UltralightKey))
            writeKey(UltralightKey);
        else
            writeScanMode();
        break;
    case UltralightKey:
        m_reported.ultralightKey = keyText(data + 1, UltralightKeyBytes);
        received(Setting::UltralightKey);
        if (carries(Setting::PlusKey))
            writeKey(PlusKey);
        else
            writeScanMode();
        break;
    case PlusKey:
        available(Setting::PlusKey, true);
        m_reported.plusKey = keyText(data + 1, PlusKeyBytes);
        received(Setting::PlusKey);
        writeScanMode();
        break;
    case KeyRefused:
        // The reader turned the key down; the write stops here.
        qCDebug(vireoSession).noquote() << m_path << "key refused";
        if (current()) {
            setState(State::Idle);
            emit keyRefused();
        }
        break;
    default:
        if (current()) {
            setState(State::Idle);
            emit answerRejected(Setting::ClassicKey);
        }
        break;
    }
}
