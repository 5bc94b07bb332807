// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctllog.h"

#include "readertext.h"

// Passes every Qt log message through an escaping step before the previously installed handler
// prints it.
Q_LOGGING_CATEGORY(vireoCtl, "vireo.ctl", QtWarningMsg)

namespace {

QtMessageHandler defaultHandler = nullptr;

void printableHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    defaultHandler(type, context, ReaderText::printable(message));
}

} // namespace

void installPrintableLogs()
{
    // Installing twice would store printableHandler as its own default, and each message would
    // recurse without end.
    if (!defaultHandler)
        defaultHandler = qInstallMessageHandler(printableHandler);
}
