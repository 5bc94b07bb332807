// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "profile.h"

#include <QString>

// Reads and checks the profile a command is given: -1 with `profile` filled (a key file others
// may read is warned about), otherwise the exit status after the message.
int loadProfileFile(const QString &path, Profile *profile);
