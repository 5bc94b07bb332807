// SPDX-License-Identifier: GPL-3.0-or-later

#include "ptymasterlink.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// Plays the device side of a serial or HID reader on the master end of a pseudo-terminal, driven
// by Qt's event loop. Bytes read from the master gather in one input buffer, which a subclass's
// consume() cuts into AT frames or fixed-size reports, and takeCommand() must admit a command
// before the emulator handles it. Answers pass through send() into an output buffer that flush()
// empties as the master accepts them. The master descriptor is borrowed and not closed here, while
// the slave is opened and closed by the link.
PtyMasterLink::PtyMasterLink(int master, QObject *parent) : QObject(parent), m_master(master)
{
    const char *slavePath = master >= 0 ? ::ptsname(master) : nullptr;
    m_slave = slavePath ? ::open(slavePath, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (m_slave < 0) {
        m_error = QStringLiteral("cannot open the slave of master %1: %2")
                      .arg(master)
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyMasterLink::onReadable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyMasterLink::flush);
}

PtyMasterLink::~PtyMasterLink()
{
    delete m_readNotifier;
    delete m_writeNotifier;
    if (m_slave >= 0)
        ::close(m_slave);
}

void PtyMasterLink::setSlaveMode(int minimumRead)
{
    termios mode{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &mode) != 0)
        return;
    // Echo and CR/LF mapping would corrupt the exchange.
    ::cfmakeraw(&mode);
    // cc_t is a single byte on Linux, so minimumRead must not exceed 255.
    mode.c_cc[VMIN] = cc_t(minimumRead);
    mode.c_cc[VTIME] = 0;
    ::tcsetattr(m_slave, TCSANOW, &mode);
}

void PtyMasterLink::stop()
{
    m_stopped = true;
    // Answers still queued are dropped, so the program may have received only part of one.
    m_output.clear();
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

// Counts a command and tells whether to answer it. With m_vanishAt at 3, commands 1 and 2 pass;
// the third is counted, stops the link, emits vanished() and goes unanswered. Zero or less
// disables this.
bool PtyMasterLink::takeCommand()
{
    if (m_stopped)
        return false;
    ++m_commands;
    if (m_vanishAt <= 0 || m_commands < m_vanishAt)
        return true;
    stop();
    emit vanished();
    return false;
}

void PtyMasterLink::send(const QByteArray &bytes)
{
    if (m_stopped)
        return;
    m_output.append(bytes);
    flush();
}

void PtyMasterLink::onReadable()
{
    if (m_stopped)
        return;
    char buffer[4096];
    // One read per activation is enough: the notifier fires again while bytes remain.
    const ssize_t count = ::read(m_master, buffer, sizeof buffer);
    // Nothing, or EIO: impossible while the link holds the slave.
    if (count <= 0)
        return;
    m_input.append(buffer, int(count));
    consume(m_input);
}

void PtyMasterLink::flush()
{
    while (!m_stopped && !m_output.isEmpty()) {
        const ssize_t count = ::write(m_master, m_output.constData(), size_t(m_output.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break; // full: the write notifier tells when there is room again
        // A write may be partial: if 40 of 64 bytes go out, the other 24 stay queued in order.
        m_output.remove(0, int(count));
    }
    // Enabled only while output waits, since a writable master would otherwise wake the event loop
    // continually.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_stopped && !m_output.isEmpty());
}

AtMasterLink::AtMasterLink(int master, const QString &firmware, const QString &serial, QObject *parent)
    : PtyMasterLink(master, parent), m_engine(firmware, serial)
{
    setSlaveMode(1);
}

void AtMasterLink::consume(QByteArray &input)
{
    QByteArray frame;
    QByteArray command;
    while (AtEngine::takeFrame(input, &frame)) {
        // A frame without a command is neither counted nor answered.
        if (!AtEngine::commandIn(frame, &command))
            continue;
        if (!takeCommand())
            return;
        m_received.append(QString::fromLatin1(command));
        send(AtEngine::onTheWire(m_engine.handle(command)));
    }
}

HidMasterLink::HidMasterLink(int master, const QString &firmware, const QString &serial, const QString &path,
                             QObject *parent)
    : PtyMasterLink(master, parent), m_reader(firmware, serial, path)
{
    // A pseudo-terminal keeps no report boundaries. With VMIN at one report, poll() on the program's
    // side (hidapi's non-blocking hid_read) reports input only once a whole report has arrived.
    setSlaveMode(HidReader::ReportSize);
    m_reader.sessionOpened();
}

void HidMasterLink::consume(QByteArray &input)
{
    // An incomplete report stays in the buffer until later reads fill it up.
    while (input.size() >= HidReader::ReportSize) {
        const QByteArray report = input.left(HidReader::ReportSize);
        input.remove(0, HidReader::ReportSize);
        if (!takeCommand())
            return;
        m_reader.write(reinterpret_cast<const unsigned char *>(report.constData()), size_t(report.size()));
        unsigned char answer[HidReader::ReportSize];
        int count;
        // One report can yield several answers, so they are drained before the next report is
        // handled.
        while ((count = m_reader.read(answer, sizeof answer)) > 0)
            send(QByteArray(reinterpret_cast<const char *>(answer), count));
    }
}
