// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commandline.h"
#include "readerjob.h"

#include <QList>
#include <QStringList>

// The job settings the common options give.
JobOptions jobOptions(const CommonOptions &common);

// The readers the --device values (or, with `all`, every attached reader) mean. Serial
// readers given with --port tell their serial number first when a value needs it. -1 when
// readers were found; otherwise the exit status after the message: 3 when a value matches no
// reader or there is none, 2 when a value matches more than one reader, 130 when interrupted
// while the readers were asked.
int selectReaders(const CommonOptions &common, const QStringList &selectors, bool all, QList<ReaderEntry> *selected);

// Asks every reader in `entries` without a serial number for its identity, in parallel.
void identifyUnknown(QList<ReaderEntry> &entries, const JobOptions &options);
