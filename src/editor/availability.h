// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "capabilities.h"
#include "readerconfig.h"

#include <QVersionNumber>

namespace Ui {
class VireoConfig;
}

// When the window lets a setting be edited, one rule per setting beside the form-field table.
enum class Enabling {
    Support,   // as the version arrives: enabled where the link carries the setting
    FrontEnds, // as a read starts: the switches need both front ends, gain and keys the 13.56 MHz one
    KeyAnswer, // by the key answers (the Ultralight group first by version)
    Interface, // the one selector for the host interface or the keyboard output, whichever the firmware has
    Session,   // the session says so (the text protocol has no capitalization)
    Page,      // shown on the output page of its firmware, the format line or the legacy options
};

struct AvailabilityRule
{
    Setting setting;
    Enabling enabling;
    // Whether the setting can be edited once a read of `firmware` over `link` has ended.
    bool (*editable)(Setting setting, const QVersionNumber &firmware, Link link);
};

// Null for a setting without a rule.
const AvailabilityRule *availabilityRule(Setting setting);
// Every setting the table has a rule for.
Settings availabilitySettings();
// Enables or disables every setting whose rule follows support() as the version arrives.
void applyVersionAvailability(const QVersionNumber &firmware, Link link, Ui::VireoConfig &form);
