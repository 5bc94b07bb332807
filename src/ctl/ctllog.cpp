// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctllog.h"

// Defines the log category with warnings on and debug messages off initially.
Q_LOGGING_CATEGORY(vireoCtl, "vireo.ctl", QtWarningMsg)
