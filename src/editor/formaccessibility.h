// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace Ui {
class VireoConfig;
}

// What a screen reader says of the form's controls, laid over the generated form so that its own
// texts stay as they are: each control's accessible name (the visible label's words), a short
// description where the label does not tell the unit or the range, and each form label the buddy
// of its control. Check boxes and radio buttons under one row label are named "Label: text"
// instead, since a buddy would make a screen reader say the row's label in place of their own.
void nameFormControls(Ui::VireoConfig &form);

// Combo boxes named by their accessible name, their choice as their value: Qt 5 on Linux names a
// combo box by its current text whatever its label. Installed once, before any combo box exists.
void installComboBoxAccessibility();
