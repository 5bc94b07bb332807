// SPDX-License-Identifier: GPL-3.0-or-later

// A new firmware version applied to the form: device label, output-format page,
// and the controls the firmware has.

#include "capabilities.h"
#include "ui_vireoconfig.h"
#include "vireoconfig.h"

void VireoConfig::setFirmware(const QVersionNumber &version, const QString &text)
{
    firmwareVersion = version;
    versionText = text;
}

void VireoConfig::updateDeviceInfo()
{
    ui->deviceInfoLabel->setText(tr("Connected to: Vireo version ") + versionText);
    ui->statusBar->showMessage(tr("Connected to Vireo v%1").arg(versionText));

    legacyFormat = isLegacyFormat(firmwareVersion);
    ui->outputFormatSelector->setCurrentWidget(legacyFormat ? ui->legacyOutputWidget : ui->formatEditorWidget);

    // A plain version test; the key answers that follow refine it.
    ui->ulevGroup->setEnabled(firmwareVersion >= QVersionNumber(1, 5, 0));
    ui->ledCheck->setEnabled(hasCapability(firmwareVersion, IND_Led));

    if (hasCapability(firmwareVersion, IF_Switch)) {
        ui->ifaceCombo->clear();
        ui->ifaceCombo->addItem(tr("HID"));
        ui->ifaceCombo->addItem(tr("CDC"));
        ui->ifaceCombo->setEnabled(true);
    } else if (hasCapability(firmwareVersion, IF_Combo)) {
        ui->ifaceCombo->clear();
        ui->ifaceCombo->addItem(tr("Keyboard Enabled"));
        ui->ifaceCombo->addItem(tr("Keyboard Blocked"));
        ui->ifaceCombo->setEnabled(true);
    } else {
        ui->ifaceCombo->setEnabled(false);
    }

    if (!hasCapability(firmwareVersion, HF_Reader))
        ui->authTab->setEnabled(false);
}

// At the start of a read: a reader with both front ends lets the user switch them; a
// reader with one has it on for good, and a 125 kHz-only reader has no keys or gain.
void VireoConfig::settleFrontEnds()
{
    if (hasCapabilities(firmwareVersion, HF_Reader | EM_Reader)) {
        ui->emCheck->setEnabled(true);
        ui->hfCheck->setEnabled(true);
    } else if (hasCapability(firmwareVersion, EM_Reader)) {
        ui->emCheck->setChecked(true);
        ui->keyGroup->setEnabled(false);
        ui->ulevGroup->setEnabled(false);
        ui->gainSpin->setEnabled(false);
    } else {
        ui->hfCheck->setChecked(true);
    }
}
