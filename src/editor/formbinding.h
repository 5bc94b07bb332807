// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "readerconfig.h"

namespace Ui {
class VireoConfig;
}

// The form as a reader configuration and back, one setting at a time.

// Everything the form holds, every setting present: the values a write sends. The
// interface selector offers the host interface or the keyboard output, whichever the
// firmware has, so its entry gives both.
ReaderConfig configFromForm(const Ui::VireoConfig &form);
// Shows one setting of `config` in the widgets that hold it.
void applyToForm(Setting setting, const ReaderConfig &config, Ui::VireoConfig &form);
// Enables or disables the group or widget that holds one setting.
void applyAvailability(Setting setting, bool available, Ui::VireoConfig &form);
// The label the form shows a setting under (without a trailing colon), so the user finds it there.
QString settingLabel(Setting setting);
