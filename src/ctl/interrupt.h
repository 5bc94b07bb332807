// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP (a closed terminal) as a Qt signal, for the whole run of a command:
// the handler only writes the signal's number to a socket pair, and a notifier on the other end
// brings it into the event loop, where stopping the jobs is safe. Once interrupted, a command
// stays interrupted: every later phase (the write after an identification, say) sees it and
// starts nothing. A closed output pipe ends the run the same way (stop()).
class InterruptWatch : public QObject
{
    Q_OBJECT

public:
    // The one watch of the process, made on first use; the handlers stay until the process ends.
    static InterruptWatch *instance();

    // True once a signal arrived (or stop() was called), also when the event loop has not
    // run since.
    bool isInterrupted();
    // Interrupts the run as a signal would.
    void stop();

signals:
    void interrupted();

private:
    InterruptWatch();
    void takeSignals();

    QSocketNotifier *m_notifier = nullptr;
    bool m_interrupted = false;
};
