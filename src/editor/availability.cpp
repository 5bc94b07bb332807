// SPDX-License-Identifier: GPL-3.0-or-later

// The enabling rules of the form. Most follow support(); the others are the window's own
// timing (the front ends as a read starts, the keys as their answer comes) or its pages.

#include "availability.h"

#include "formbinding.h"

#include <algorithm>
#include <iterator>

namespace {

bool carried(Setting setting, const QVersionNumber &firmware, Link link)
{
    return carries(setting, firmware, link);
}

// The selector is enabled wherever the firmware has either setting, whichever link is in use.
bool eitherInterface(Setting, const QVersionNumber &firmware, Link link)
{
    return support(Setting::HostInterface, firmware, link) != Support::FirmwareLacks ||
           support(Setting::KeyboardOutput, firmware, link) != Support::FirmwareLacks;
}

bool onFormatPage(Setting, const QVersionNumber &firmware, Link)
{
    return !isLegacyFormat(firmware);
}

bool onLegacyPage(Setting, const QVersionNumber &firmware, Link)
{
    return isLegacyFormat(firmware);
}

const AvailabilityRule rules[] = {
    {Setting::Led, Enabling::Support, carried},
    {Setting::Buzzer, Enabling::Support, carried},
    {Setting::Lf125kHz, Enabling::FrontEnds, carried},
    {Setting::Hf13MHz, Enabling::FrontEnds, carried},
    {Setting::Gain, Enabling::FrontEnds, carried},
    {Setting::ScanMode, Enabling::Support, carried},
    {Setting::ScanInterval, Enabling::Support, carried},
    {Setting::HostInterface, Enabling::Interface, eitherInterface},
    {Setting::KeyboardOutput, Enabling::Interface, eitherInterface},
    {Setting::ClassicKey, Enabling::FrontEnds, carried},
    {Setting::UltralightKey, Enabling::KeyAnswer, carried},
    {Setting::PlusKey, Enabling::KeyAnswer, carried},
    {Setting::Capitalize, Enabling::Session, carried},
    {Setting::FormatLine, Enabling::Page, onFormatPage},
    {Setting::AppendReturn, Enabling::Page, onLegacyPage},
    {Setting::Sak, Enabling::Page, onLegacyPage},
    {Setting::OutputSource, Enabling::Page, onLegacyPage},
    {Setting::BlockNumber, Enabling::Page, onLegacyPage},
};

} // namespace

const AvailabilityRule *availabilityRule(Setting setting)
{
    const auto found = std::find_if(std::begin(rules), std::end(rules),
                                    [setting](const AvailabilityRule &rule) { return rule.setting == setting; });
    return found == std::end(rules) ? nullptr : found;
}

Settings availabilitySettings()
{
    Settings all;
    for (const AvailabilityRule &rule : rules)
        all |= rule.setting;
    return all;
}

void applyVersionAvailability(const QVersionNumber &firmware, Link link, Ui::VireoConfig &form)
{
    for (const AvailabilityRule &rule : rules) {
        if (rule.enabling == Enabling::Support)
            applyAvailability(rule.setting, rule.editable(rule.setting, firmware, link), form);
    }
}
