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

    // Waits for `fd` to be ready for `events` (poll(2); a negative `fd` only waits) for at most
    // `timeoutMs` (-1: no bound), returning early when a signal arrives meanwhile: a wait outside
    // the event loop (a full output pipe, another process's lock) that still ends at SIGINT,
    // SIGTERM or SIGHUP. Ready, TimedOut, Interrupted, or Failed with errno set. An interrupt
    // from before the wait does not cut it short: the results of the interrupted jobs still go
    // out.
    enum class Wait { Ready, TimedOut, Interrupted, Failed };
    Wait waitFor(int fd, short events, int timeoutMs);

signals:
    void interrupted();

private:
    InterruptWatch();
    // Reads what the handler wrote to the socket pair; true when a signal had come.
    bool drainSignals();
    void takeSignals();
    // Takes the signals that arrived, without emitting interrupted() here; true when there were any.
    bool signalArrived();

    QSocketNotifier *m_notifier = nullptr;
    bool m_interrupted = false;
    bool m_stopQueued = false;
};
