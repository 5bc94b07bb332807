// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readerjob.h"

#include <QByteArray>
#include <QString>

// The lines vireoctl prints on standard output: tab-separated and untranslated, or one JSON
// object per line with --json.

QString statusName(JobStatus status);

// write: serial, link, node, firmware, OK/FAILED/REFUSED/INTERRUPTED, details, seconds.
QByteArray resultLine(const JobResult &result, bool json);

// The settings a write left out, one warning each on standard error.
void warnSkipped(const JobResult &result);

// list: link, node, serial, firmware, model, capabilities, and the permission hint or failure.
QByteArray listLine(const JobResult &result, bool json);
