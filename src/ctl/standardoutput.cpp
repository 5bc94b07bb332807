// SPDX-License-Identifier: GPL-3.0-or-later
#include "standardoutput.h"

#include "commandline.h"
#include "exitcodes.h"
#include "interrupt.h"
#include "privatefile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace StandardOutput {

namespace {

int failedWith = 0; // errno of the first failed write

} // namespace

bool write(const QByteArray &bytes)
{
    if (failedWith != 0)
        return false;
    if (writeAllTo(STDOUT_FILENO, bytes))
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
