// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "profile.h"

#include <QString>
#include <QStringList>

// Reads and checks the profiles a command is given and lays them over each other, left to
// right: a later file's settings win, its description and source too when it has them. "-" is
// standard input, read once. A file that holds keys and that its group or others may read is
// refused (standard input has no mode to check). Returns -1 with `profile` filled, otherwise
// the exit status after the message.
int loadProfileFiles(const QStringList &paths, Profile *profile);

// The name a journal and messages give the profiles: their file names joined by "+".
QString profilesName(const QStringList &paths);
