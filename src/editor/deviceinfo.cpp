// SPDX-License-Identifier: GPL-3.0-or-later

// A new firmware version applied to the form: device label, output-format page,
// and the controls the firmware has.

#include "availability.h"
#include "capabilities.h"
#include "formbinding.h"
#include "ui_vireoconfig.h"
#include "vireoconfig.h"

void VireoConfig::setFirmware(const QVersionNumber &version, const QString &text)
{
    activeSession()->setFirmware(version, text);
}

const QVersionNumber &VireoConfig::firmware() const
{
    return activeSession()->firmware();
}

const QString &VireoConfig::firmwareText() const
{
    return activeSession()->versionText();
}

bool VireoConfig::usesLegacyFormat() const
{
    return activeSession()->usesLegacyFormat();
}

bool VireoConfig::exchangeRunning() const
{
    const ReaderSession::State state = activeSession()->state();
    return state == ReaderSession::State::Reading || state == ReaderSession::State::Writing;
}

// Only a finished read or write gives the tool bar back: after a refused write the form no
// longer shows what the reader holds. The actions that start an exchange, wherever they are
// (tool bar, menu, shortcut), are off while one runs and back as soon as it ends, however it ends.
void VireoConfig::followSessionState(ReaderSession::State state)
{
    if (state != ReaderSession::State::Idle)
        ui->mainToolBar->setEnabled(false);
    const bool free = !exchangeRunning();
    for (QAction *action : {ui->actionRead, ui->actionWrite, ui->actionUpgrade})
        action->setEnabled(free);
}

QWidget *VireoConfig::settingHolder(Setting setting) const
{
    return formHolder(setting, *ui);
}

void VireoConfig::updateDeviceInfo()
{
    const QVersionNumber &firmwareVersion = firmware();
    const QString &versionText = firmwareText();
    ui->deviceInfoLabel->setText(tr("Connected to: Vireo version ") + versionText);
    ui->statusBar->showMessage(tr("Connected to Vireo v%1").arg(versionText));

    ui->outputFormatSelector->setCurrentWidget(usesLegacyFormat() ? ui->legacyOutputWidget : ui->formatEditorWidget);

    // A plain version test; the key answers that follow refine it.
    ui->ulevGroup->setEnabled(firmwareVersion >= QVersionNumber(1, 5, 0));
    applyVersionAvailability(firmwareVersion, transport == CdcAt ? Link::CdcAt : Link::Hid, *ui);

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
    const QVersionNumber &firmwareVersion = firmware();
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
