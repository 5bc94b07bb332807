// SPDX-License-Identifier: GPL-3.0-or-later

// The window's side of the HID link. The session (src/core/hidsession.cpp) speaks
// the report protocol; here its signals become what the form, the status bar, the
// tool bar and the boxes show, and the form becomes the configuration a write sends.

#include "formbinding.h"
#include "hidsession.h"
#include "painthold.h"
#include "ui_vireoconfig.h"
#include "vireoconfig.h"

#include <QMessageBox>
#include <QStatusBar>

namespace {

QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

// Every signal is handled at once, before the session builds its next command.
void VireoConfig::hidCreateSession()
{
    hidSession = new HidSession(this);
    connect(hidSession, &ReaderSession::versionReceived, this, &VireoConfig::hidApplyVersion);
    connect(hidSession, &ReaderSession::settingAvailable, this,
            [this](Setting setting, bool available) { applyAvailability(setting, available, *ui); });
    connect(hidSession, &ReaderSession::settingReceived, this,
            [this](Setting setting) { applyToForm(setting, hidSession->reported(), *ui); });
    connect(hidSession, &ReaderSession::readFinished, this, &VireoConfig::readFinished);
    connect(hidSession, &ReaderSession::writeFinished, this, &VireoConfig::writeFinished);
    // The tool bar stays disabled: only a new read makes the form trustworthy again.
    connect(hidSession, &ReaderSession::writeFailed, this,
            [this](quint32 status) { statusBar()->showMessage(tr("Config write error %1").arg(status)); });
    connect(hidSession, &ReaderSession::answerRejected, this, &VireoConfig::hidRejectKeys);
    // The session has closed the reader by now; the box's own event loop polls nothing.
    connect(hidSession, &ReaderSession::failed, this, &VireoConfig::linkFailed);
    connect(hidSession, &ReaderSession::stateChanged, this, &VireoConfig::followSessionState);
}

bool VireoConfig::hidSend(quint8 command, const QByteArray &data)
{
    return hidSession->send(command, data);
}

bool VireoConfig::hidSendValue(quint8 command, quint8 value)
{
    return hidSession->sendValue(command, value);
}

void VireoConfig::hidParse(quint8 command, quint32 status, const quint8 *data)
{
    hidSession->handleAnswer(command, status, data);
}

hid_device *VireoConfig::hidHandle() const
{
    return hidSession->handle();
}

int VireoConfig::pollsLeft() const
{
    return hidSession->pollsLeft();
}

// One poll step per timer event: input reports are not signalled.
void VireoConfig::timerEvent(QTimerEvent *)
{
    hidSession->poll();
}

void VireoConfig::hidStartRead()
{
    hidSession->read();
}

// Each set command reads the form as it is when the command is built: the 13.56 MHz
// comparison, the interface choice restored after the version answer and edits made
// while the write runs all count.
void VireoConfig::hidStartWrite()
{
    hidSession->write([this] { return configFromForm(*ui); });
}

// The reader leaves for its boot loader at once; no answer comes.
void VireoConfig::hidUpgrade()
{
    hidSession->upgrade();
}

// The version answer applied to the form. The form rebuilds the host-interface
// selector; during a write the user's choice in it is what 68 will send, so it is
// kept whenever the selector offers the same entries again.
void VireoConfig::hidApplyVersion()
{
    const QStringList entriesBefore = itemTexts(ui->ifaceCombo);
    const int choiceBefore = ui->ifaceCombo->currentIndex();

    updateDeviceInfo();

    if (!hidSession->isWriting())
        settleFrontEnds();
    else if (choiceBefore >= 0 && itemTexts(ui->ifaceCombo) == entriesBefore)
        ui->ifaceCombo->setCurrentIndex(choiceBefore);
}

void VireoConfig::hidRejectKeys()
{
    // The box stands over the form: it shows what the read has filled in so far.
    releasePaints(ui->centralWidget);
    QMessageBox::warning(this, tr("Mifare Classic Key"), tr("The data reported by the device is invalid"));
}
