// SPDX-License-Identifier: GPL-3.0-or-later
#include "standardoutput.h"

#include "commandline.h"
#include "exitcodes.h"
#include "interrupt.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace StandardOutput {

namespace {

int failedWith = 0; // errno of the first failed write

// All of `bytes` to descriptor 1, waiting for room when it was handed over non-blocking.
bool writeAll(const QByteArray &bytes)
{
    const char *next = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room{STDOUT_FILENO, POLLOUT, 0};
            if (::poll(&room, 1, -1) < 0 && errno != EINTR)
                return false;
            continue;
        }
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

} // namespace

bool write(const QByteArray &bytes)
{
    if (failedWith != 0)
        return false;
    if (writeAll(bytes))
        return true;
    failedWith = errno;
    if (failedWith == EPIPE)
        InterruptWatch::instance()->stop();
    return false;
}

int finishOutput(int status)
{
    if (failedWith == 0)
        return status;
    if (failedWith == EPIPE) {
        printError(QStringLiteral("standard output was closed; stopped"));
        return ExitCode::Interrupted;
    }
    printError(
        QStringLiteral("cannot write to standard output: %1").arg(QString::fromLocal8Bit(std::strerror(failedWith))));
    return status == ExitCode::Success ? ExitCode::OutputFailed : status;
}

} // namespace StandardOutput
