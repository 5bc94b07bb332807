// SPDX-License-Identifier: GPL-3.0-or-later
#include "interrupt.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalSockets[2] = {-1, -1};
const int watchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int number)
{
    const char byte = char(number);
    // Async-signal-safe; a full socket already holds a wake-up.
    const ssize_t ignored = ::write(signalSockets[0], &byte, 1);
    (void)ignored;
}

} // namespace

InterruptWatch *InterruptWatch::instance()
{
    // Owned by the application; made again should a later application ask.
    static QPointer<InterruptWatch> watch;
    if (!watch)
        watch = new InterruptWatch;
    return watch;
}

InterruptWatch::InterruptWatch() : QObject(QCoreApplication::instance())
{
    // A write to a closed pipe fails with EPIPE, which the output reports, instead of killing
    // the process before it could close its readers.
    std::signal(SIGPIPE, SIG_IGN);
    if (signalSockets[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0)
        return;
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InterruptWatch::takeSignals);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : watchedSignals)
        ::sigaction(number, &action, nullptr);
}

bool InterruptWatch::drainSignals()
{
    char bytes[16];
    bool any = false;
    while (signalSockets[1] >= 0 && ::read(signalSockets[1], bytes, sizeof bytes) > 0)
        any = true;
    return any;
}

void InterruptWatch::takeSignals()
{
    if (drainSignals())
        stop();
}

bool InterruptWatch::isInterrupted()
{
    if (!m_interrupted && m_notifier)
        takeSignals();
    return m_interrupted || m_stopQueued;
}

bool InterruptWatch::signalArrived()
{
    const bool any = drainSignals();
    // Stopped from the event loop: the caller is in the middle of something (a write of output)
    // that the jobs' ends would re-enter.
    if (any && !m_interrupted && !m_stopQueued) {
        m_stopQueued = true;
        QMetaObject::invokeMethod(this, &InterruptWatch::stop, Qt::QueuedConnection);
    }
    return any;
}

InterruptWatch::Wait InterruptWatch::waitFor(int fd, short events, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    for (;;) {
        pollfd watched[2] = {{fd, events, 0}, {signalSockets[1], POLLIN, 0}};
        const int ready = ::poll(watched, signalSockets[1] < 0 ? 1 : 2, deadline.remainingTime());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Wait::Failed;
        if (watched[1].revents != 0 && signalArrived())
            return Wait::Interrupted;
        if (watched[0].revents != 0)
            return Wait::Ready;
        if (ready == 0 && deadline.hasExpired())
            return Wait::TimedOut;
    }
}

void InterruptWatch::stop()
{
    if (m_interrupted)
        return;
    m_interrupted = true;
    emit interrupted();
}
