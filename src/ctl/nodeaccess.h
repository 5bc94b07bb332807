// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whether this user may open a reader's node.

// Empty when `node` can be opened, or fails for a reason other than permission; otherwise the
// hint the window gives: the udev rule is missing.
QString permissionHint(const QString &node);
