// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readerjob.h"

#include <QByteArray>
#include <QString>

// The lines vireoctl prints on standard output: tab-separated and untranslated, or one JSON
// object per line with --json.

QString statusName(JobStatus status);

// write and check: serial, link, node, firmware, the status (CHANGED, UNCHANGED, DIFFERS,
// FAILED, REFUSED, INTERRUPTED), details (the changes, the reason, what was skipped, what the
// read-back found different), seconds.
QByteArray resultLine(const JobResult &result, bool json);

// scan: serial, link, the card's identifier, the time (UTC, ms); "incomplete" after them when
// keystrokes were lost in the card.
QByteArray cardLine(const ReaderEntry &entry, const QString &id, bool incomplete, bool json);

// The settings a write left out, one warning each on standard error.
void warnSkipped(const JobResult &result);

// list: link, node, serial, firmware, model, capabilities, and the permission hint or failure.
QByteArray listLine(const JobResult &result, bool json);
