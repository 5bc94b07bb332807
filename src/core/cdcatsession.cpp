// SPDX-License-Identifier: GPL-3.0-or-later

// The CDC-AT text protocol: framing, line splitting, the reply time-out, and the read,
// write and upgrade exchanges, as tables of queries, set commands and answers.

#include "cdcatsession.h"
#include "capabilities.h"
#include "logging.h"
#include "readertext.h"

#include <QIODevice>
#include <QSerialPort>
#include <QStringBuilder>

#include <algorithm>
#include <iterator>

namespace {

// Framing: "AT" + command + CR goes out; lines ending in CR LF come back. Some readers put
// more CRs before the LF: they belong to the line end, not to the line.
const QByteArray commandPrefix = QByteArrayLiteral("AT");
const QByteArray commandEnd = QByteArrayLiteral("\r");
const QByteArray lineEnd = QByteArrayLiteral("\r\n");
constexpr char carriageReturn = '\r';
// Reader lines are a few dozen bytes; anything longer is a faulty device and is dropped
// rather than buffered without end.
constexpr int maxLineLength = 4096;

// Reply lines tested on their raw bytes.
const QByteArray replyOk = QByteArrayLiteral("OK");
const QByteArray replyError = QByteArrayLiteral("ERROR");

// Commands outside the query and write tables.
const QByteArray helloFrame = QByteArrayLiteral("ATH\r");
const QString identifyCommand = QStringLiteral("I");
const QString hfReadBack = QStringLiteral("+h?");
const QLatin1String hfAnswer("+h");
const QString upgradeCommand = QStringLiteral("+X");
const QString commitCommand = QStringLiteral("+P");

const QString switchedOn = QStringLiteral("1");
const QString switchedOff = QStringLiteral("0");

// The queries of a read, in the order they go out: each asks for a setting, and goes out when
// the reader has it and the link can ask for it. The Classic key's query brings the other keys.
struct QueryRow
{
    const char *query;
    Setting asks;
    Settings alsoBrings = {};
};
const QueryRow queryTable[] = {
    {"+m?", Setting::Lf125kHz},
    {"+h?", Setting::Hf13MHz},
    {"+L?", Setting::Led},
    {"+Z?", Setting::Buzzer},
    {"+G?", Setting::Gain},
    {"+T?", Setting::ScanInterval},
    {"+K?", Setting::ClassicKey, Settings(Setting::UltralightKey) | Setting::PlusKey},
    {"+SCAN?", Setting::ScanMode},
    {"+H?", Setting::KeyboardOutput},
    {"+IF?", Setting::HostInterface},
    {"+F?", Setting::FormatLine},
};

bool asked(Setting setting, const QVersionNumber &firmware)
{
    return support(setting, firmware, Link::CdcAt) == Support::Yes;
}

QString onOff(bool on)
{
    return on ? switchedOn : switchedOff;
}

// The set commands of a write, in the order they go out, each built from the configuration and
// sent when the link carries its setting; the commit follows them.
struct WriteRow
{
    Setting sets;
    QString (*command)(const ReaderConfig &c);
};
const WriteRow writeTable[] = {
    {Setting::Lf125kHz, [](const ReaderConfig &c) { return QStringLiteral("+m%1").arg(onOff(c.lf125kHz)); }},
    {Setting::Hf13MHz, [](const ReaderConfig &c) { return QStringLiteral("+h%1").arg(onOff(c.hf13MHz)); }},
    {Setting::Led, [](const ReaderConfig &c) { return QStringLiteral("+L%1").arg(onOff(c.led)); }},
    {Setting::Buzzer, [](const ReaderConfig &c) { return QStringLiteral("+Z%1").arg(onOff(c.buzzer)); }},
    {Setting::Gain, [](const ReaderConfig &c) { return QStringLiteral("+G=%1").arg(c.gain); }},
    {Setting::ClassicKey,
     [](const ReaderConfig &c) {
         const QString keyType = c.classicKeyType == 'B' ? QStringLiteral("B") : QStringLiteral("A");
         return QStringLiteral("+K%1%2").arg(keyType, c.classicKey);
     }},
    {Setting::UltralightKey, [](const ReaderConfig &c) { return QStringLiteral("+KU") + c.ultralightKey; }},
    {Setting::PlusKey, [](const ReaderConfig &c) { return QStringLiteral("+KX") + c.plusKey; }},
    {Setting::ScanInterval, [](const ReaderConfig &c) { return QStringLiteral("+T%1").arg(c.scanIntervalMs); }},
    {Setting::ScanMode,
     [](const ReaderConfig &c) {
         return QStringLiteral("+SCAN%1").arg(c.scanMode == ScanMode::Automatic ? "2" : "0");
     }},
    // The format line goes out unchanged, even when empty.
    {Setting::FormatLine, [](const ReaderConfig &c) { return QStringLiteral("+F=") + c.formatLine; }},
    {Setting::HostInterface,
     [](const ReaderConfig &c) {
         return QStringLiteral("+IF=%1").arg(c.hostInterface == HostInterface::Hid ? "H" : "C");
     }},
    {Setting::KeyboardOutput,
     [](const ReaderConfig &c) {
         return QStringLiteral("+H%1").arg(c.keyboardOutput == KeyboardOutput::Enabled ? "1" : "0");
     }},
};

// Answers of a read, matched by their shape: a prefix, then a test on the whole line.
// `value` is the rest of the line after the prefix. A key answer also shows that the
// reader has that key (`unlocks`).
struct AnswerRow
{
    const char *prefix;
    bool (*fits)(const QByteArray &line);
    Setting setting;
    void (*store)(ReaderConfig &c, const QString &value);
    bool unlocks = false;
};

bool anyLength(const QByteArray &)
{
    return true;
}
// Key lines have a fixed length and carry hexadecimal digits only: anything else as a key
// would be sent back to the reader as the key by the next write. "+A=" or "+B=" starts no
// Classic key.
bool isKeyLine(const QByteArray &line, int length)
{
    if (line.size() != length)
        return false;
    for (int i = 2; i < length; ++i) {
        const uchar c = uchar(line.at(i));
        const bool hexDigit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hexDigit)
            return false;
    }
    return true;
}
bool isClassicKeyLine(const QByteArray &line)
{
    return isKeyLine(line, 14);
}
bool isUltralightKeyLine(const QByteArray &line)
{
    return isKeyLine(line, 10);
}
bool isPlusKeyLine(const QByteArray &line)
{
    return isKeyLine(line, 34);
}

const AnswerRow answerTable[] = {
    {"+L", anyLength, Setting::Led, [](ReaderConfig &c, const QString &v) { c.led = v == switchedOn; }},
    {"+Z", anyLength, Setting::Buzzer, [](ReaderConfig &c, const QString &v) { c.buzzer = v == switchedOn; }},
    {"+m", anyLength, Setting::Lf125kHz, [](ReaderConfig &c, const QString &v) { c.lf125kHz = v == switchedOn; }},
    {"+h", anyLength, Setting::Hf13MHz, [](ReaderConfig &c, const QString &v) { c.hf13MHz = v == switchedOn; }},
    {"+G=", anyLength, Setting::Gain, [](ReaderConfig &c, const QString &v) { c.gain = v.toInt(); }},
    {"+A", isClassicKeyLine, Setting::ClassicKey,
     [](ReaderConfig &c, const QString &v) {
         c.classicKeyType = 'A';
         c.classicKey = v;
     }},
    {"+B", isClassicKeyLine, Setting::ClassicKey,
     [](ReaderConfig &c, const QString &v) {
         c.classicKeyType = 'B';
         c.classicKey = v;
     }},
    {"+U", isUltralightKeyLine, Setting::UltralightKey, [](ReaderConfig &c, const QString &v) { c.ultralightKey = v; },
     true},
    {"+X", isPlusKeyLine, Setting::PlusKey, [](ReaderConfig &c, const QString &v) { c.plusKey = v; }, true},
    {"+T", anyLength, Setting::ScanInterval, [](ReaderConfig &c, const QString &v) { c.scanIntervalMs = v.toInt(); }},
    {"+SCAN=", anyLength, Setting::ScanMode,
     [](ReaderConfig &c, const QString &v) {
         c.scanMode = v == QLatin1String("0") ? ScanMode::Manual : ScanMode::Automatic;
     }},
    {"+H", anyLength, Setting::KeyboardOutput,
     [](ReaderConfig &c, const QString &v) {
         c.keyboardOutput = v == switchedOn ? KeyboardOutput::Enabled : KeyboardOutput::Blocked;
     }},
    {"+IF=", anyLength, Setting::HostInterface,
     [](ReaderConfig &c, const QString &v) {
         const bool cdc = v == QLatin1String("C") || v == QLatin1String("c");
         c.hostInterface = cdc ? HostInterface::Cdc : HostInterface::Hid;
     }},
    {"+F=", anyLength, Setting::FormatLine, [](ReaderConfig &c, const QString &v) { c.formatLine = v; }},
};

// Every answer starts with this; one that fits no row is an answer the program does not use.
constexpr char answerMark = '+';

} // namespace

CdcAtSession::CdcAtSession(QIODevice *device, QObject *parent)
    : ReaderSession(parent), m_device(device), m_replyTimer(this)
{
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(replyTimeoutMs);
    connect(&m_replyTimer, &QTimer::timeout, this, [this] { fail(LinkFailure::NotResponding); });
}

QString CdcAtSession::readerName() const
{
    if (const auto *port = qobject_cast<const QSerialPort *>(m_device))
        return port->portName();
    return m_device->objectName();
}

void CdcAtSession::writeFrame(const QByteArray &frame)
{
    qCDebug(vireoLinkCdc).noquote() << readerName() << ">" << maskedCdcText(frame.chopped(commandEnd.size()));
    // Out at once rather than on the next pass of the event loop.
    if (m_device->write(frame) == frame.size()) {
        if (auto *port = qobject_cast<QSerialPort *>(m_device))
            port->flush();
    }
}

void CdcAtSession::greet()
{
    setState(State::Idle);
    writeFrame(helloFrame);
}

void CdcAtSession::send(const QString &command)
{
    // A running timer keeps counting from the oldest command still without a reply line.
    if (!m_replyTimer.isActive())
        m_replyTimer.start();
    writeFrame(commandPrefix % command.toLatin1() % commandEnd);
}

void CdcAtSession::readAvailable()
{
    // A port does not announce what arrives while a handler of its announcement runs an
    // event loop: it is taken in here once the handler has returned.
    while (m_device->isOpen() && m_device->bytesAvailable() > 0)
        receive(m_device->readAll());
}

void CdcAtSession::receive(const QByteArray &bytes)
{
    receive(bytes.constData(), bytes.size());
}

void CdcAtSession::receive(const char *bytes, int size)
{
    m_rxBuffer.append(bytes, size);
    // Each line leaves the buffer before it is interpreted: a handler may run a nested
    // event loop that comes back here with more input.
    int end;
    while ((end = m_rxBuffer.indexOf(lineEnd, m_searchedUpTo)) >= 0) {
        QByteArray line = m_rxBuffer.left(end);
        m_rxBuffer.remove(0, end + lineEnd.size());
        // What follows the line has not been searched yet.
        m_searchedUpTo = 0;
        if (m_droppingLine) {
            // The end of a line whose start has already been dropped.
            m_droppingLine = false;
            continue;
        }
        while (line.endsWith(carriageReturn))
            line.chop(1);
        if (line.isEmpty() || line.size() > maxLineLength)
            continue;
        qCDebug(vireoLinkCdc).noquote() << readerName() << "<" << maskedCdcText(line);
        m_replyTimer.stop();
        processLine(line);
        // A line that did not move the exchange on (a value before its "OK", a line the
        // program does not use) must not leave it waiting without a time-out.
        if (m_phase != Idle && m_device->isOpen() && !m_replyTimer.isActive())
            m_replyTimer.start();
    }
    // A partial line is not searched again when more of it arrives; only its last byte
    // may be the CR of a line end.
    m_searchedUpTo = qMax(0, m_rxBuffer.size() - 1);
    if (m_droppingLine || m_rxBuffer.size() > maxLineLength)
        dropOverlongLine();
}

void CdcAtSession::dropOverlongLine()
{
    // Keep a trailing CR: its LF may be the next byte to arrive and end the dropped line.
    const bool endsInCarriageReturn = m_rxBuffer.endsWith(carriageReturn);
    m_rxBuffer.resize(0);
    m_searchedUpTo = 0;
    if (endsInCarriageReturn)
        m_rxBuffer.append(carriageReturn);
    m_droppingLine = true;
}

void CdcAtSession::processLine(const QByteArray &line)
{
    if (m_phase == Idle) {
        if (!line.startsWith(answerMark))
            emit cardScanned(QString::fromUtf8(line));
        return;
    }
    if (line == replyOk) {
        acknowledged();
        return;
    }
    if (line == replyError) {
        fail(LinkFailure::CommunicationError);
        return;
    }
    // While set commands are acknowledged only "OK" and "ERROR" matter.
    if (m_writing)
        return;
    switch (m_phase) {
    case Identify:
        identifyLine(line);
        break;
    case Query:
        queryAnswer(line);
        break;
    case VerifyHf:
        verifyHfLine(line);
        break;
    default:
        break;
    }
}

void CdcAtSession::acknowledged()
{
    if (m_writing) {
        if (!m_commandQueue.isEmpty()) {
            send(m_commandQueue.takeFirst());
        } else if (m_phase == Write && m_firmware.majorVersion() == 2 && asked(Setting::Hf13MHz, m_firmware)) {
            // Firmware 2 may not keep the 13.56 MHz switch: read it back before calling the write done.
            m_writing = false;
            m_phase = VerifyHf;
            send(hfReadBack);
        } else {
            finishWrite();
        }
        return;
    }
    if (m_phase == Query) {
        if (!m_commandQueue.isEmpty())
            send(m_commandQueue.takeFirst());
        else
            finishRead();
    } else if (m_phase == VerifyHf) {
        // The read-back agreed with what was written: nothing to correct.
        finishWrite();
    }
}

void CdcAtSession::identifyLine(const QByteArray &line)
{
    QVersionNumber version;
    QString text;
    // A version has a dot: the other lines of the reply are not worth converting.
    if (line.contains('.') && firmwareFromCdcLine(QString::fromLatin1(line), &version, &text)) {
        setFirmware(version, text);
        emit versionReceived();
        return;
    }
    if (!ReaderText::serialFromCdcLine(line, &m_serialNumber))
        return;
    m_phase = Query;
    // The text protocol has no capitalization setting.
    emit settingAvailable(Setting::Capitalize, false);
    emit identified();
    for (const QueryRow &row : queryTable) {
        if (asked(row.asks, m_firmware))
            m_commandQueue.append(QLatin1String(row.query));
    }
    // The first query goes out on the "OK" that closes the identification reply.
}

void CdcAtSession::queryAnswer(const QByteArray &line)
{
    if (!line.startsWith(answerMark)) {
        emit cardScanned(QString::fromUtf8(line));
        return;
    }
    for (const AnswerRow &row : answerTable) {
        if (line.startsWith(row.prefix) && row.fits(line)) {
            // Latin-1, as the set commands go out: a format line comes back as it was written.
            const int prefixSize = int(qstrlen(row.prefix));
            row.store(m_reported, QString::fromLatin1(line.constData() + prefixSize, line.size() - prefixSize));
            m_reported.mark(row.setting);
            if (row.unlocks)
                emit settingAvailable(row.setting, true);
            emit settingReceived(row.setting);
            return;
        }
    }
}

void CdcAtSession::verifyHfLine(const QByteArray &raw)
{
    const QString line = QString::fromLatin1(raw);
    if (!line.startsWith(hfAnswer))
        return;
    const bool readerHasHf = line.mid(hfAnswer.size()) == switchedOn;
    const bool wanted = m_desired().hf13MHz;
    if (readerHasHf == wanted)
        return;
    // Queued rather than sent at once, so that it goes out after the read-back's own "OK"
    // and that "OK" is not mistaken for the correction's. The correction is committed too,
    // or the reader would lose it at the next power-off.
    m_writing = true;
    m_commandQueue.append(QStringLiteral("+h%1").arg(onOff(wanted)));
    m_commandQueue.append(commitCommand);
}

void CdcAtSession::finishRead()
{
    m_phase = Idle;
    setState(State::Idle);
    emit readFinished();
}

void CdcAtSession::finishWrite()
{
    m_phase = Idle;
    setState(State::Idle);
    emit writeFinished();
}

void CdcAtSession::fail(LinkFailure failure)
{
    // Closed first: a late reply or a second failure arriving while the owner reports this
    // one must neither carry the exchange on nor be reported again.
    close();
    qCDebug(vireoSession).noquote() << readerName() << "link closed:"
                                    << (failure == LinkFailure::NotResponding  ? "no reply in time"
                                        : failure == LinkFailure::Disconnected ? "port gone"
                                                                               : "ERROR");
    reportFailure(failure);
}

void CdcAtSession::reportPortErrors()
{
    auto *port = qobject_cast<QSerialPort *>(m_device);
    if (!port)
        return;
    connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError error) {
        // Time-outs and errors of closing or reconfiguring leave the reader where it is.
        const bool gone =
            error == QSerialPort::ReadError || error == QSerialPort::WriteError || error == QSerialPort::ResourceError;
        if (gone && port->isOpen())
            fail(LinkFailure::Disconnected);
    });
}

void CdcAtSession::close()
{
    m_replyTimer.stop();
    if (m_device->isOpen()) {
        const QSignalBlocker quiet(m_device);
        m_device->close();
    }
    m_rxBuffer.resize(0);
    m_searchedUpTo = 0;
    m_droppingLine = false;
    setState(State::Closed);
}

void CdcAtSession::read()
{
    m_phase = Identify;
    m_writing = false;
    m_commandQueue.clear();
    m_reported = ReaderConfig();
    setState(State::Reading);
    send(identifyCommand);
}

void CdcAtSession::write(ConfigSource desired)
{
    m_desired = std::move(desired);
    m_phase = Write;
    m_writing = true;
    m_commandQueue.clear();
    setState(State::Writing);
    // The whole queue from one look at the configuration, as the write starts.
    const ReaderConfig config = m_desired();
    for (const WriteRow &row : writeTable) {
        if (carries(row.sets, m_firmware, Link::CdcAt))
            m_commandQueue.append(row.command(config));
    }
    m_commandQueue.append(commitCommand);
    send(m_commandQueue.takeFirst());
}

void CdcAtSession::upgrade()
{
    // No reply is awaited: the reader leaves for its upgrade mode.
    send(upgradeCommand);
}

QString CdcAtSession::queryFor(Setting setting)
{
    for (const QueryRow &row : queryTable) {
        if (row.asks == setting || row.alsoBrings.testFlag(setting))
            return QLatin1String(row.query);
    }
    return QString();
}

bool CdcAtSession::answerStores(Setting setting)
{
    return std::any_of(std::begin(answerTable), std::end(answerTable),
                       [setting](const AnswerRow &row) { return row.setting == setting; });
}

bool CdcAtSession::writeSets(Setting setting)
{
    return std::any_of(std::begin(writeTable), std::end(writeTable),
                       [setting](const WriteRow &row) { return row.sets == setting; });
}

Settings CdcAtSession::tableSettings()
{
    Settings all;
    for (const QueryRow &row : queryTable)
        all |= row.alsoBrings | row.asks;
    for (const AnswerRow &row : answerTable)
        all |= row.setting;
    for (const WriteRow &row : writeTable)
        all |= row.sets;
    return all;
}
