// SPDX-License-Identifier: GPL-3.0-or-later
#include "standardoutput.h"

#include "commandline.h"
#include "exitcodes.h"
#include "interrupt.h"
#include "privatefile.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace StandardOutput {

namespace {

int failedWith = 0; // errno of the first failed write
int stallLimitMs = 30000;
bool closedFromStart = false;

// Waits for room before each part of a write: a descriptor handed over blocking (a terminal, a
// pipe) then never blocks the process, which keeps answering signals.
bool waitForRoom()
{
    switch (InterruptWatch::instance()->waitFor(STDOUT_FILENO, POLLOUT, stallLimitMs)) {
    case InterruptWatch::Wait::Ready:
        return true;
    case InterruptWatch::Wait::TimedOut:
        errno = ETIMEDOUT;
        return false;
    case InterruptWatch::Wait::Interrupted:
        errno = EINTR;
        return false;
    case InterruptWatch::Wait::Failed:
        return false;
    }
    return false;
}

} // namespace

void setStallLimit(int ms)
{
    stallLimitMs = ms;
}

void closedAtStart()
{
    closedFromStart = true;
}

bool write(const QByteArray &bytes)
{
    if (failedWith != 0)
        return false;
    if (writeAllTo(STDOUT_FILENO, bytes, waitForRoom))
        return true;
    failedWith = errno;
    if (failedWith == EPIPE || failedWith == ETIMEDOUT)
        InterruptWatch::instance()->stop();
    return false;
}

int finishOutput(int status, Output kind)
{
    if (kind == Output::Product && closedFromStart && failedWith == 0) {
        printError(QStringLiteral("standard output is closed: what this command prints went nowhere"));
        return status == ExitCode::Success ? ExitCode::OutputFailed : status;
    }
    if (failedWith == 0)
        return status;
    if (failedWith == EPIPE) {
        printError(QStringLiteral("standard output was closed; stopped"));
        return ExitCode::Interrupted;
    }
    if (failedWith == EINTR)
        return ExitCode::Interrupted;
    if (failedWith == ETIMEDOUT) {
        printError(QStringLiteral("standard output took nothing for %1 s; stopped").arg(stallLimitMs / 1000.0));
        return ExitCode::OutputFailed;
    }
    printError(
        QStringLiteral("cannot write to standard output: %1").arg(QString::fromLocal8Bit(std::strerror(failedWith))));
    return status == ExitCode::Success ? ExitCode::OutputFailed : status;
}

} // namespace StandardOutput
