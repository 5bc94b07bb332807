// SPDX-License-Identifier: GPL-3.0-or-later
#include "interrupt.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Carries SIGINT and SIGTERM out of the signal handler through a socket pair, so that the event
// loop can announce them as a Qt signal. The descriptors are global because a handler receives no
// object pointer, so only one InterruptWatch may exist at a time.
int signalSockets[2] = {-1, -1};
const int watchedSignals[] = {SIGINT, SIGTERM};

void onSignal(int number)
{
    const char byte = char(number);
    // Async-signal-safe; a full socket already holds a wake-up.
    const ssize_t ignored = ::write(signalSockets[0], &byte, 1);
    (void)ignored;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : watchedSignals)
        ::sigaction(number, &action, nullptr);
}

} // namespace

InterruptWatch::InterruptWatch(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0)
        return;
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Emptied completely, or the notifier would fire again for the leftover bytes.
        while (::read(signalSockets[1], bytes, sizeof bytes) > 0) {
        }
        if (m_interrupted)
            return;
        m_interrupted = true;
        emit interrupted();
    });
    // Installed last, so the handler finds an open socket.
    setHandler(onSignal);
}

InterruptWatch::~InterruptWatch()
{
    if (!m_notifier)
        return;
    // Restored before the sockets close; a late signal could otherwise write to a closed or reused
    // descriptor.
    setHandler(SIG_DFL);
    delete m_notifier;
    for (int &socket : signalSockets) {
        ::close(socket);
        socket = -1;
    }
}
