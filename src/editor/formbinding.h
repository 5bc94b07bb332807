// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "readerconfig.h"

#include <QVector>

class QWidget;

namespace Ui {
class VireoConfig;
}

// The form as a reader configuration and back, one setting at a time.

// What the form takes from the settings table once it is built: each key editor's length.
void setUpFormFields(Ui::VireoConfig &form);
// Everything the form holds, every setting present: the values a write sends. The
// interface selector offers the host interface or the keyboard output, whichever the
// firmware has, so its entry gives both.
ReaderConfig configFromForm(const Ui::VireoConfig &form);
// Shows one setting of `config` in the widgets that hold it.
void applyToForm(Setting setting, const ReaderConfig &config, Ui::VireoConfig &form);
// Enables or disables the group or widget that holds one setting.
void applyAvailability(Setting setting, bool available, Ui::VireoConfig &form);
// For the checks that every setting has its field: whether it has one, the group or widget that
// holds it, and the range its widget takes (a spin box's bounds; a key editor's digit count as
// both); false for a widget without a range.
bool hasFormField(Setting setting);
// The settings of the form-field table, in its order.
QVector<Setting> formFieldOrder();
QWidget *formHolder(Setting setting, const Ui::VireoConfig &form);
bool formRange(Setting setting, const Ui::VireoConfig &form, int *min, int *max);
// The label the form shows a setting under (without a trailing colon), so the user finds it there.
QString settingLabel(Setting setting);
