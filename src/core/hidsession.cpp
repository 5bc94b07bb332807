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
    m_hfRetries = 0;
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

// One command of the chains, in the order they send them: a read asks for each step whose
// setting support() says the link reads, a write sets each step whose setting the link carries,
// and each answer is stored and followed by the next step. After the last step a read ends and a
// write commits. The quirks are hooks in place of the store: the 13.56 MHz retry of firmware 2 and
// the key echo, which decides the key that follows.
struct HidStep
{
    quint8 command;
    Setting setting;
    QByteArray (*ask)(); // null: the link sets the setting but cannot ask for it
    QByteArray (*set)(const ReaderConfig &wanted, const QVersionNumber &firmware);
    void (*store)(ReaderConfig &reported, const quint8 *data);
    void (*readHook)(HidSession &s, const quint8 *data);
    void (*writeHook)(HidSession &s, const quint8 *data);
    // The front ends' answers are taken only from readers that can switch both.
    bool onlyWhereCarried;
    // Further settings the answer carries: the Ultralight and Plus keys come with the Classic key.
    Settings alsoCarried;
};

namespace {

QByteArray askState()
{
    return QByteArray(1, char(AskState));
}

// Two zero bytes ask for the interval.
QByteArray askInterval()
{
    return QByteArray(2, 0);
}

QByteArray askKeys()
{
    return QByteArray(1, char(KeysQuery));
}

template <bool ReaderConfig::*member> QByteArray setSwitch(const ReaderConfig &c, const QVersionNumber &)
{
    return QByteArray(1, char(switchValue(c.*member)));
}

template <bool ReaderConfig::*member> void storeSwitch(ReaderConfig &c, const quint8 *data)
{
    c.*member = data[0] != 0;
}

template <int ReaderConfig::*member> void storeByte(ReaderConfig &c, const quint8 *data)
{
    c.*member = int(data[0]);
}

template <bool ReaderConfig::*member> HidStep switchStep(quint8 command, Setting setting)
{
    return {command, setting, askState, setSwitch<member>, storeSwitch<member>, nullptr, nullptr, false, {}};
}

} // namespace

const HidStep HidSession::steps[] = {
    {HidCmd::EmFrontEnd,
     Setting::Lf125kHz,
     askState,
     setSwitch<&ReaderConfig::lf125kHz>,
     storeSwitch<&ReaderConfig::lf125kHz>,
     nullptr,
     nullptr,
     true,
     {}},
    {HidCmd::HfFrontEnd,
     Setting::Hf13MHz,
     askState,
     setSwitch<&ReaderConfig::hf13MHz>,
     storeSwitch<&ReaderConfig::hf13MHz>,
     nullptr,
     [](HidSession &s, const quint8 *data) { s.hfAnswerWhileWriting(data); },
     true,
     {}},
    switchStep<&ReaderConfig::led>(HidCmd::Led, Setting::Led),
    switchStep<&ReaderConfig::buzzer>(HidCmd::Buzzer, Setting::Buzzer),
    {HidCmd::Gain,
     Setting::Gain,
     askState,
     [](const ReaderConfig &c, const QVersionNumber &) { return QByteArray(1, char(quint8(c.gain))); },
     storeByte<&ReaderConfig::gain>,
     nullptr,
     nullptr,
     false,
     {}},
    {HidCmd::Interval,
     Setting::ScanInterval,
     askInterval,
     [](const ReaderConfig &c, const QVersionNumber &) {
         return bytes({quint8(c.scanIntervalMs & 0xFF), quint8(c.scanIntervalMs >> 8 & 0xFF)});
     },
     [](ReaderConfig &c, const quint8 *data) { c.scanIntervalMs = data[0] | data[1] << 8; },
     nullptr,
     nullptr,
     false,
     {}},
    {HidCmd::Keys, Setting::ClassicKey, askKeys,
     [](const ReaderConfig &c, const QVersionNumber &) {
         return keyData(c.classicKeyType == ClassicKeyA ? ClassicKeyA : ClassicKeyB, c.classicKey);
     },
     nullptr, [](HidSession &s, const quint8 *data) { s.keysRead(data); },
     [](HidSession &s, const quint8 *data) { s.keysWritten(data); }, false,
     Settings(Setting::UltralightKey) | Setting::PlusKey},
    // Only "manual" is reported as 0; any other value is automatic.
    {HidCmd::ScanMode,
     Setting::ScanMode,
     askState,
     [](const ReaderConfig &c, const QVersionNumber &) {
         return QByteArray(1, char(c.scanMode == ScanMode::Automatic ? SwitchOn : SwitchOff));
     },
     [](ReaderConfig &c, const quint8 *data) { c.scanMode = data[0] == 0 ? ScanMode::Manual : ScanMode::Automatic; },
     nullptr,
     nullptr,
     false,
     {}},
    switchStep<&ReaderConfig::capitalize>(HidCmd::Capitalize, Setting::Capitalize),
    // The line goes out with a terminating zero unless it fills the firmware's limit.
    {HidCmd::FormatLine,
     Setting::FormatLine,
     askState,
     [](const ReaderConfig &c, const QVersionNumber &firmware) {
         const QByteArray line = c.formatLine.toLatin1();
         QByteArray data = char(FormatLinePrefix) + line;
         if (line.size() < maxFormatLength(firmware))
             data += '\0';
         return data;
     },
     [](ReaderConfig &c, const quint8 *data) { c.formatLine = formatLineText(data); },
     nullptr,
     nullptr,
     false,
     {}},
    // The legacy output options, where the others have the format line.
    switchStep<&ReaderConfig::appendReturn>(HidCmd::AppendReturn, Setting::AppendReturn),
    switchStep<&ReaderConfig::sak>(HidCmd::Sak, Setting::Sak),
    {HidCmd::UidOrBlock,
     Setting::OutputSource,
     askState,
     [](const ReaderConfig &c, const QVersionNumber &) {
         return QByteArray(1, char(switchValue(c.outputSource == OutputSource::Uid)));
     },
     [](ReaderConfig &c, const quint8 *data) {
         c.outputSource = data[0] != 0 ? OutputSource::Uid : OutputSource::Block;
     },
     nullptr,
     nullptr,
     false,
     {}},
    {HidCmd::BlockNumber,
     Setting::BlockNumber,
     askState,
     [](const ReaderConfig &c, const QVersionNumber &) {
         return bytes({BlockNumberPrefix, quint8(c.blockNumber)});
     },
     storeByte<&ReaderConfig::blockNumber>,
     nullptr,
     nullptr,
     false,
     {}},
    // Set at the end of a write, never asked for.
    {HidCmd::Interface,
     Setting::HostInterface,
     nullptr,
     [](const ReaderConfig &c, const QVersionNumber &) {
         return QByteArray(1, char(c.hostInterface == HostInterface::Hid ? SwitchOn : SwitchOff));
     },
     [](ReaderConfig &c, const quint8 *data) {
         c.hostInterface = data[0] == SwitchOff ? HostInterface::Cdc : HostInterface::Hid;
     },
     nullptr,
     nullptr,
     false,
     {}},
};

const HidStep *HidSession::step(quint8 command)
{
    for (const HidStep &candidate : steps) {
        if (candidate.command == command)
            return &candidate;
    }
    return nullptr;
}

int HidSession::stepCommand(Setting setting, bool *asks)
{
    for (const HidStep &candidate : steps) {
        if (candidate.setting == setting || candidate.alsoCarried.testFlag(setting)) {
            if (asks)
                *asks = candidate.ask != nullptr;
            return candidate.command;
        }
    }
    return 0;
}

Settings HidSession::stepSettings()
{
    Settings all;
    for (const HidStep &candidate : steps)
        all |= candidate.alsoCarried | candidate.setting;
    return all;
}

Settings HidSession::commandSettings(quint8 command)
{
    const HidStep *found = step(command);
    return found ? found->alsoCarried | found->setting : Settings();
}

bool HidSession::runs(const HidStep &candidate) const
{
    return m_writing ? candidate.set && carries(candidate.setting)
                     : candidate.ask && support(candidate.setting, m_firmware, Link::Hid) == Support::Yes;
}

// The first step after `command`'s (after none: 0) that this chain runs, else the chain's end.
void HidSession::proceedAfter(quint8 command)
{
    const HidStep *from = command == HidCmd::Version ? std::begin(steps) : step(command) + 1;
    for (const HidStep *candidate = from; candidate != std::end(steps); ++candidate) {
        if (runs(*candidate)) {
            next(candidate->command, m_writing ? candidate->set(desired(), m_firmware) : candidate->ask());
            return;
        }
    }
    if (m_writing)
        next(HidCmd::EndWrite);
    else
        finishRead();
}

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
    if (command == HidCmd::Version) {
        applyVersion(data);
        proceedAfter(HidCmd::Version);
        return;
    }
    if (command == HidCmd::EndWrite) {
        commitAnswer(status);
        return;
    }
    // Unknown codes (and the upgrade command, which has no answer) are ignored.
    const HidStep *answered = step(command);
    if (!answered)
        return;
    // Reading, an answer is followed by the next step only where the chain asked for it.
    const bool goesOn = writing || answered->ask;
    // A reader without the command answers with a status, and its data is no value.
    if (status != 0) {
        qCDebug(vireoSession).noquote() << m_path << "command" << command << "answered status" << status << "-"
                                        << settingName(answered->setting) << "left as it was";
        if (goesOn)
            proceedAfter(command);
        return;
    }
    if (auto hook = writing ? answered->writeHook : answered->readHook) {
        hook(*this, data);
        return;
    }
    if (answered->onlyWhereCarried && !carries(answered->setting))
        return;
    answered->store(m_reported, data);
    received(answered->setting);
    if (goesOn)
        proceedAfter(command);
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
    proceedAfter(HidCmd::HfFrontEnd);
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
    proceedAfter(HidCmd::Keys);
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
            proceedAfter(HidCmd::Keys);
        break;
    case UltralightKey:
        m_reported.ultralightKey = keyText(data + 1, UltralightKeyBytes);
        received(Setting::UltralightKey);
        if (carries(Setting::PlusKey))
            writeKey(PlusKey);
        else
            proceedAfter(HidCmd::Keys);
        break;
    case PlusKey:
        available(Setting::PlusKey, true);
        m_reported.plusKey = keyText(data + 1, PlusKeyBytes);
        received(Setting::PlusKey);
        proceedAfter(HidCmd::Keys);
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
