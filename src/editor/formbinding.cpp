// SPDX-License-Identifier: GPL-3.0-or-later

// Which widget holds which setting, in both directions. The cases follow the
// form's order (readerconfig.h).

#include "formbinding.h"

#include "ui_vireoconfig.h"

namespace {
// Entries of the selectors, in the order the form lists them.
constexpr int AutomaticScanEntry = 0;
constexpr int ManualScanEntry = 1;
constexpr int FirstInterfaceEntry = 0; // HID, or keyboard enabled
constexpr int OtherInterfaceEntry = 1; // CDC, or keyboard blocked
} // namespace

// Takes the widgets as they stand and checks nothing: key and format texts are copied as typed, so
// a half-typed key comes through and the caller has to validate it. ProfileActions::save does so
// by parsing its own output before writing.
ReaderConfig configFromForm(const Ui::VireoConfig &form)
{
    ReaderConfig c;
    c.led = form.ledCheck->isChecked();
    c.buzzer = form.buzzCheck->isChecked();
    c.lf125kHz = form.emCheck->isChecked();
    c.hf13MHz = form.hfCheck->isChecked();
    c.gain = form.gainSpin->value();
    // Any index but 0 reads as Manual, and that includes the -1 a combo box reports when nothing
    // is selected.
    c.scanMode = form.scanCombo->currentIndex() == AutomaticScanEntry ? ScanMode::Automatic : ScanMode::Manual;
    c.scanIntervalMs = form.intervalSpin->value();
    // One selector feeds two fields: entry 0 gives Hid and Enabled, entry 1 gives Cdc and Blocked.
    // Which of the two counts depends on the firmware, so the caller narrows `present` when that
    // matters.
    const bool firstInterface = form.ifaceCombo->currentIndex() == FirstInterfaceEntry;
    c.hostInterface = firstInterface ? HostInterface::Hid : HostInterface::Cdc;
    c.keyboardOutput = firstInterface ? KeyboardOutput::Enabled : KeyboardOutput::Blocked;
    c.classicKeyType = form.keyARadio->isChecked() ? 'A' : 'B';
    c.classicKey = form.keyEdit->text();
    c.ultralightKey = form.ulevEdit->text();
    c.plusKey = form.keyplusEdit->text();
    c.capitalize = form.capsCheck->isChecked();
    c.formatLine = form.fmtEdit->text();
    c.appendReturn = form.crnlCheck->isChecked();
    c.sak = form.uidsakCheck->isChecked();
    c.outputSource = form.uidRadio->isChecked() ? OutputSource::Uid : OutputSource::Block;
    c.blockNumber = form.blockSpin->value();
    // Every setting is marked present whatever the connected reader supports. ProfileActions::save
    // replaces this mask with the reader's own set.
    c.present = Settings(allSettingsMask);
    return c;
}

// Does not look at c.present: the caller decides which settings to show and calls once for each.
// The switch has no default, so a compiler that checks enum switches can point out a Setting added
// without a case here.
void applyToForm(Setting setting, const ReaderConfig &c, Ui::VireoConfig &form)
{
    switch (setting) {
    case Setting::Led:
        form.ledCheck->setChecked(c.led);
        break;
    case Setting::Buzzer:
        form.buzzCheck->setChecked(c.buzzer);
        break;
    case Setting::Lf125kHz:
        form.emCheck->setChecked(c.lf125kHz);
        break;
    case Setting::Hf13MHz:
        form.hfCheck->setChecked(c.hf13MHz);
        break;
    case Setting::Gain:
        // A spin box limits the value to its own range, so reading the form back can give a
        // different number from the one applied. The interval and block number behave alike.
        form.gainSpin->setValue(c.gain);
        break;
    case Setting::ScanMode:
        form.scanCombo->setCurrentIndex(c.scanMode == ScanMode::Manual ? ManualScanEntry : AutomaticScanEntry);
        break;
    case Setting::ScanInterval:
        form.intervalSpin->setValue(c.scanIntervalMs);
        break;
    case Setting::HostInterface:
        // Shares its selector with KeyboardOutput below. If both are applied, the later call
        // decides what shows: Cdc followed by Enabled ends on entry 0.
        form.ifaceCombo->setCurrentIndex(c.hostInterface == HostInterface::Cdc ? OtherInterfaceEntry
                                                                               : FirstInterfaceEntry);
        break;
    case Setting::KeyboardOutput:
        form.ifaceCombo->setCurrentIndex(c.keyboardOutput == KeyboardOutput::Blocked ? OtherInterfaceEntry
                                                                                     : FirstInterfaceEntry);
        break;
    // The key type belongs to this setting and travels with the key. configFromForm looks at
    // keyARadio alone, so choosing keyBRadio works only because exclusive radio buttons clear each
    // other.
    case Setting::ClassicKey:
        (c.classicKeyType == 'A' ? form.keyARadio : form.keyBRadio)->setChecked(true);
        form.keyEdit->setText(c.classicKey);
        break;
    case Setting::UltralightKey:
        form.ulevEdit->setText(c.ultralightKey);
        break;
    case Setting::PlusKey:
        form.keyplusEdit->setText(c.plusKey);
        break;
    case Setting::Capitalize:
        form.capsCheck->setChecked(c.capitalize);
        break;
    case Setting::FormatLine:
        form.fmtEdit->setText(c.formatLine);
        break;
    case Setting::AppendReturn:
        form.crnlCheck->setChecked(c.appendReturn);
        break;
    case Setting::Sak:
        form.uidsakCheck->setChecked(c.sak);
        break;
    case Setting::OutputSource:
        (c.outputSource == OutputSource::Uid ? form.uidRadio : form.blockRadio)->setChecked(true);
        break;
    case Setting::BlockNumber:
        form.blockSpin->setValue(c.blockNumber);
        break;
    }
}

// Each case only picks the widget; the enabling happens once, after the switch. Values are not
// touched, so a disabled widget still keeps its content and configFromForm still reads it.
void applyAvailability(Setting setting, bool available, Ui::VireoConfig &form)
{
    QWidget *holder = nullptr;
    switch (setting) {
    case Setting::Led:
        holder = form.ledCheck;
        break;
    case Setting::Buzzer:
        holder = form.buzzCheck;
        break;
    case Setting::Lf125kHz:
        holder = form.emCheck;
        break;
    case Setting::Hf13MHz:
        holder = form.hfCheck;
        break;
    case Setting::Gain:
        holder = form.gainSpin;
        break;
    case Setting::ScanMode:
        holder = form.scanCombo;
        break;
    case Setting::ScanInterval:
        holder = form.intervalSpin;
        break;
    case Setting::HostInterface:
    case Setting::KeyboardOutput:
        // Both settings resolve to the same selector, so the last call for either one decides
        // whether it is enabled.
        holder = form.ifaceCombo;
        break;
    case Setting::ClassicKey:
        // Disabling a container also disables the widgets inside it, so the parts of a key need no
        // calls of their own.
        holder = form.keyGroup;
        break;
    case Setting::UltralightKey:
        holder = form.ulevGroup;
        break;
    case Setting::PlusKey:
        holder = form.plusBox;
        break;
    case Setting::Capitalize:
        holder = form.capsCheck;
        break;
    case Setting::FormatLine:
        holder = form.fmtEdit;
        break;
    case Setting::AppendReturn:
        holder = form.crnlCheck;
        break;
    case Setting::Sak:
        holder = form.uidsakCheck;
        break;
    case Setting::OutputSource:
        // This setting is held by two radio buttons: one is switched here directly, the other
        // through `holder` below.
        form.blockRadio->setEnabled(available);
        holder = form.uidRadio;
        break;
    case Setting::BlockNumber:
        holder = form.blockSpin;
        break;
    }
    // `holder` stays null for a value that matches no case, and such a call changes nothing.
    if (holder)
        holder->setEnabled(available);
}
