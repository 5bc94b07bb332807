// Which control of the form holds which setting, and how its state reads as a value.

#include "formbinding.h"
#include "ui_vireoconfig.h"

namespace {

// The scan combo box lists automatic scanning first, the interface combo box the HID
// interface and the enabled keyboard first.
constexpr int firstItem = 0;
constexpr int secondItem = 1;

} // namespace

ReaderConfig configFromForm(const Ui::VireoConfig &ui)
{
    ReaderConfig c;
    c.led = ui.ledCheck->isChecked();
    c.buzzer = ui.buzzCheck->isChecked();
    c.lf125kHz = ui.emCheck->isChecked();
    c.hf13MHz = ui.hfCheck->isChecked();
    c.gain = ui.gainSpin->value();
    c.scanMode = ui.scanCombo->currentIndex() == firstItem ? ScanMode::Automatic : ScanMode::Manual;
    c.scanIntervalMs = ui.intervalSpin->value();
    const bool firstInterface = ui.ifaceCombo->currentIndex() == firstItem;
    c.hostInterface = firstInterface ? HostInterface::Hid : HostInterface::Cdc;
    c.keyboardOutput = firstInterface ? KeyboardOutput::Enabled : KeyboardOutput::Blocked;
    c.classicKeyType = ui.keyBRadio->isChecked() ? 'B' : 'A';
    c.classicKey = ui.keyEdit->text();
    c.ultralightKey = ui.ulevEdit->text();
    c.plusKey = ui.keyplusEdit->text();
    c.capitalize = ui.capsCheck->isChecked();
    c.formatLine = ui.fmtEdit->text();
    c.appendReturn = ui.crnlCheck->isChecked();
    c.sak = ui.uidsakCheck->isChecked();
    c.outputSource = ui.uidRadio->isChecked() ? OutputSource::Uid : OutputSource::Block;
    c.blockNumber = ui.blockSpin->value();
    c.present = Settings(allSettingsMask);
    return c;
}

void applyToForm(Setting setting, const ReaderConfig &c, Ui::VireoConfig &ui)
{
    switch (setting) {
    case Setting::Led:
        ui.ledCheck->setChecked(c.led);
        break;
    case Setting::Buzzer:
        ui.buzzCheck->setChecked(c.buzzer);
        break;
    case Setting::Lf125kHz:
        ui.emCheck->setChecked(c.lf125kHz);
        break;
    case Setting::Hf13MHz:
        ui.hfCheck->setChecked(c.hf13MHz);
        break;
    case Setting::Gain:
        ui.gainSpin->setValue(c.gain);
        break;
    case Setting::ScanMode:
        ui.scanCombo->setCurrentIndex(c.scanMode == ScanMode::Automatic ? firstItem : secondItem);
        break;
    case Setting::ScanInterval:
        ui.intervalSpin->setValue(c.scanIntervalMs);
        break;
    case Setting::HostInterface:
        ui.ifaceCombo->setCurrentIndex(c.hostInterface == HostInterface::Hid ? firstItem : secondItem);
        break;
    case Setting::KeyboardOutput:
        ui.ifaceCombo->setCurrentIndex(c.keyboardOutput == KeyboardOutput::Enabled ? firstItem : secondItem);
        break;
    case Setting::ClassicKey:
        (c.classicKeyType == 'B' ? ui.keyBRadio : ui.keyARadio)->setChecked(true);
        ui.keyEdit->setText(c.classicKey);
        break;
    case Setting::UltralightKey:
        ui.ulevEdit->setText(c.ultralightKey);
        break;
    case Setting::PlusKey:
        ui.keyplusEdit->setText(c.plusKey);
        break;
    case Setting::Capitalize:
        ui.capsCheck->setChecked(c.capitalize);
        break;
    case Setting::FormatLine:
        ui.fmtEdit->setText(c.formatLine);
        break;
    case Setting::AppendReturn:
        ui.crnlCheck->setChecked(c.appendReturn);
        break;
    case Setting::Sak:
        ui.uidsakCheck->setChecked(c.sak);
        break;
    case Setting::OutputSource:
        (c.outputSource == OutputSource::Uid ? ui.uidRadio : ui.blockRadio)->setChecked(true);
        break;
    case Setting::BlockNumber:
        ui.blockSpin->setValue(c.blockNumber);
        break;
    }
}
