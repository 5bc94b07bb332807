// SPDX-License-Identifier: GPL-3.0-or-later

#include "ptyreader.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The new flags are added to those already set, because F_SETFD and F_SETFL replace the whole set.
void setFlags(int fd, int fdFlags, int statusFlags)
{
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | fdFlags);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | statusFlags);
}

} // namespace

PtyReader::PtyReader(const QString &firmware, const QString &serial, QObject *parent)
    : QObject(parent), m_engine(firmware, serial)
{
    m_pieceTimer = new QTimer(this);
    m_pieceTimer->setSingleShot(true);
    // Sends one piece, then waits for the next one's delay. Delays thus count from the piece
    // before, not from the time the reply was queued.
    connect(m_pieceTimer, &QTimer::timeout, this, [this] {
        if (m_pending.isEmpty())
            return;
        m_outgoing.append(m_pending.takeFirst().bytes);
        flushOutput();
        if (!m_pending.isEmpty())
            m_pieceTimer->start(m_pending.first().delay);
    });

    if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        // Both ends at -1 make isOpen() false, and hangUp() and flushOutput() then do nothing with
        // the descriptors. The notifiers stay null.
        m_master = m_slave = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(::ptsname(m_master));
    // Echo and CR/LF mapping would corrupt the exchange before the program sets its own mode.
    termios mode{};
    if (::tcgetattr(m_slave, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(m_slave, TCSANOW, &mode);
    }
    // Programs started by a test must not inherit either end, or a hang-up would not reach them.
    setFlags(m_master, FD_CLOEXEC, O_NONBLOCK);
    setFlags(m_slave, FD_CLOEXEC, 0);

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyReader::onReadable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    // The master is writable nearly all the time, so an enabled notifier would fire on every pass
    // of the event loop. flushOutput() turns it on only while bytes are left over.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyReader::onWritable);
}

PtyReader::~PtyReader()
{
    // Closes the descriptors without emitting hungUp() from an object that is being destroyed.
    const QSignalBlocker quiet(this);
    hangUp();
}

void PtyReader::setSplitReplies(int pieceBytes, int gapMilliseconds)
{
    m_splitBytes = qMax(0, pieceBytes);
    m_splitGap = qMax(0, gapMilliseconds);
}

void PtyReader::sendRaw(const QByteArray &bytes)
{
    // These bytes skip m_pending, so they can overtake a delayed reply or land between two of its
    // pieces. sendAsReply() keeps the order.
    m_outgoing.append(bytes);
    flushOutput();
}

void PtyReader::hangUp()
{
    if (m_master < 0)
        return;
    // The notifiers go before the descriptors are closed, since they must not watch a closed
    // number that the system may hand out again.
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    m_pieceTimer->stop();
    m_pending.clear();
    m_outgoing.clear();
    ::close(m_master);
    ::close(m_slave);
    m_master = m_slave = -1;
    m_engine.endSession();
    emit hungUp();
}

void PtyReader::onReadable()
{
    readInput();
}

void PtyReader::receiveNow()
{
    // The kernel passes a pseudo-terminal's bytes on from a worker, so one read may find only part
    // of what was written; a read that finds nothing waits for that worker first.
    while (readInput()) {
    }
}

bool PtyReader::readInput()
{
    if (m_master < 0)
        return false;
    char buffer[4096];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n <= 0) {
        // EIO only when no slave is open, which cannot happen while we hold one; keep quiet otherwise.
        return false;
    }
    const QByteArray bytes(buffer, int(n));
    emit bytesReceived(bytes);
    // Whatever takeFrame() leaves stays in m_input for the next read, so a command may arrive in
    // several parts.
    m_input.append(bytes);
    QByteArray frame;
    QByteArray command;
    // The master is checked on each round because a slot called from here may hang up the reader
    // in the middle of the input.
    while (m_master >= 0 && AtEngine::takeFrame(m_input, &frame)) {
        if (AtEngine::commandIn(frame, &command))
            handleCommand(command);
        else if (!frame.isEmpty())
            emit garbageReceived(frame);
    }
    return true;
}

void PtyReader::handleCommand(const QByteArray &command)
{
    const QString text = QString::fromLatin1(command);
    m_received.append(text);
    emit commandReceived(text);

    // With setDisconnectAfter(2) the first command is handled as usual; the second is recorded and
    // announced but never reaches the engine. At 0 the countdown is off.
    if (m_disconnectAfter > 0 && --m_disconnectAfter == 0) {
        // Not from inside the notifier's own activation.
        QTimer::singleShot(0, this, &PtyReader::hangUp);
        return;
    }
    // Lifted before the silence check below, so that this hello itself gets its answer.
    if (m_silentUntilHello && text == QLatin1String("H")) {
        m_silentUntilHello = false;
        m_silent = false;
    }
    if (m_silent)
        return;

    const bool wasUpgrading = m_engine.inUpgradeMode();
    bool committedNow = false;
    const QList<QByteArray> lines = m_engine.handle(command, &committedNow);
    // The engine has already carried out the command, so its effect stays and only the reply is
    // held back. The return also skips the committed() and upgradeModeEntered() signals.
    if (!m_silentAfter.isEmpty() && text.startsWith(m_silentAfter) && !text.endsWith(QLatin1Char('?'))) {
        m_silentAfter.clear();
        m_silentUntilHello = true;
        m_silent = true;
        return;
    }
    const QByteArray reply = AtEngine::onTheWire(lines, m_lineEnd);
    if (!reply.isEmpty())
        queueReply(reply);
    if (committedNow)
        emit committed();
    // Comparing with the state before the command signals only the change, not each command
    // received in upgrade mode.
    if (!wasUpgrading && m_engine.inUpgradeMode())
        emit upgradeModeEntered();
}

void PtyReader::queueReply(const QByteArray &bytes)
{
    // Noted before anything is appended. If pieces are already waiting, the timer is running for
    // the first of them, and starting it again would lengthen that wait.
    const bool idle = m_pending.isEmpty();
    const int piece = m_splitBytes > 0 ? m_splitBytes : bytes.size();
    // With pieces of 4, a 10-byte reply leaves as 4, 4 and 2 bytes: the first after the reply
    // delay, the others after the gap.
    for (int at = 0; at < bytes.size(); at += piece)
        m_pending.append({bytes.mid(at, piece), at == 0 ? m_replyDelay : m_splitGap});
    if (idle)
        m_pieceTimer->start(m_pending.first().delay);
}

void PtyReader::onWritable()
{
    flushOutput();
}

void PtyReader::flushOutput()
{
    if (m_master < 0) {
        m_outgoing.clear();
        return;
    }
    while (!m_outgoing.isEmpty()) {
        const ssize_t n = ::write(m_master, m_outgoing.constData(), size_t(m_outgoing.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // full; the write notifier tells when there is room again
        // A write may take only part of the bytes; the rest stays at the front and goes out first
        // next time.
        m_outgoing.remove(0, int(n));
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_outgoing.isEmpty());
}
