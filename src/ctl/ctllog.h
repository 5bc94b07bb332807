// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// "vireo.ctl": what vireoctl decides on the way (locks, selection), shown with -v.
Q_DECLARE_LOGGING_CATEGORY(vireoCtl)

// Every log line goes to standard error with reader text escaped (ReaderText::printable).
void installPrintableLogs();
