#pragma once

#include "readerconfig.h"

namespace Ui {
class VireoConfig;
}

// The form and the configuration value, both ways: what the user set, for a write, and
// what a reader reported, shown in the control that holds it.

// Every setting the form holds, all of them present. The interface combo box means the
// host interface or the keyboard output, as the firmware has; both are taken from it.
ReaderConfig configFromForm(const Ui::VireoConfig &ui);
// Shows one setting of `config` in its controls, as an answer from the reader does.
void applyToForm(Setting setting, const ReaderConfig &config, Ui::VireoConfig &ui);
