// SPDX-License-Identifier: GPL-3.0-or-later

// The window's side of the CDC-AT link: it makes the session on its serial port, feeds it
// what the port reads, asks it to read, write and upgrade, and shows what it reports in the
// form, the status bar, the tool bar and the boxes.

#include "announcementlabel.h"
#include "cdcatsession.h"
#include "formbinding.h"
#include "painthold.h"
#include "ui_vireoconfig.h"
#include "vireoconfig.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QStatusBar>

namespace {

// How long a scanned card stays in the status bar.
constexpr int scannedMessageMs = 2000;

static_assert(int(VireoConfig::Idle) == CdcAtSession::Idle && int(VireoConfig::Identify) == CdcAtSession::Identify &&
                  int(VireoConfig::Query) == CdcAtSession::Query && int(VireoConfig::Write) == CdcAtSession::Write &&
                  int(VireoConfig::VerifyHf) == CdcAtSession::VerifyHf,
              "the window's phases are the session's");

} // namespace

void VireoConfig::startCdcSession()
{
    if (!cdcSession) {
        cdcSession = new CdcAtSession(&uart, this);
        connect(cdcSession, &ReaderSession::versionReceived, this, &VireoConfig::cdcVersionReceived);
        connect(cdcSession, &ReaderSession::identified, this, &VireoConfig::cdcIdentified);
        connect(cdcSession, &ReaderSession::settingAvailable, this, &VireoConfig::cdcSettingAvailable);
        connect(cdcSession, &ReaderSession::settingReceived, this, &VireoConfig::cdcSettingReceived);
        connect(cdcSession, &ReaderSession::readFinished, this, &VireoConfig::readFinished);
        connect(cdcSession, &ReaderSession::writeFinished, this, &VireoConfig::writeFinished);
        connect(cdcSession, &ReaderSession::cardScanned, this, &VireoConfig::showScannedCard);
        connect(cdcSession, &ReaderSession::failed, this, &VireoConfig::linkFailed);
        connect(cdcSession, &ReaderSession::stateChanged, this, &VireoConfig::followSessionState);
        // It starts from the firmware the window knew until now.
        cdcSession->setFirmware(firmware(), firmwareText());
    }
    cdcSession->greet();
}

// Forwarders to the session, for diagnostics and tests.

void VireoConfig::uart_send(const QString &command)
{
    if (cdcSession)
        cdcSession->send(command);
}

void VireoConfig::uart_readyRead()
{
    uart_receive(uart.readAll());
}

void VireoConfig::uart_receive(const QByteArray &bytes)
{
    if (cdcSession)
        cdcSession->receive(bytes);
}

void VireoConfig::uart_processLine(const QByteArray &line)
{
    if (cdcSession)
        cdcSession->processLine(line);
}

int VireoConfig::phase() const
{
    return cdcSession ? int(cdcSession->phase()) : int(Idle);
}

bool VireoConfig::writing() const
{
    if (transport == CdcAt && cdcSession)
        return cdcSession->isWriting();
    return writeInProgress != 0;
}

const QStringList &VireoConfig::pendingCommands() const
{
    static const QStringList none;
    return cdcSession ? cdcSession->pendingCommands() : none;
}

int VireoConfig::pendingBytes() const
{
    return cdcSession ? cdcSession->pendingBytes() : 0;
}

const QTimer &VireoConfig::replyTimeout() const
{
    return cdcSession ? cdcSession->replyTimeout() : idleReplyTimer;
}

// The transport halves of Read, Write and Upgrade.

void VireoConfig::uart_startRead()
{
    cdcSession->read();
}

void VireoConfig::uart_startWrite()
{
    cdcSession->write([this] { return configFromForm(*ui); });
}

void VireoConfig::uart_upgrade()
{
    // No reply is awaited: the controller quits right after this.
    cdcSession->upgrade();
}

// What the session reports, shown at once: the next command is built only after this.

void VireoConfig::cdcVersionReceived()
{
    updateDeviceInfo();
}

void VireoConfig::cdcIdentified()
{
    settleFrontEnds();
}

void VireoConfig::cdcSettingAvailable(Setting setting, bool available)
{
    // The text protocol has no capitalization setting: it shows as off.
    if (setting == Setting::Capitalize && !available)
        ui->capsCheck->setChecked(false);
    applyAvailability(setting, available, *ui);
}

void VireoConfig::cdcSettingReceived(Setting setting)
{
    applyToForm(setting, cdcSession->reported(), *ui);
}

void VireoConfig::readFinished()
{
    // Held since the connection (connectDevice); nothing to do after later reads.
    releasePaints(ui->centralWidget);
    statusBar()->showMessage(tr("Config read"));
    ui->mainToolBar->setEnabled(true);
}

void VireoConfig::writeFinished()
{
    statusBar()->showMessage(tr("Configuration has been written"));
    ui->mainToolBar->setEnabled(true);
}

void VireoConfig::showScannedCard(const QString &card)
{
    announcingCard = true;
    statusBar()->showMessage(tr("Scanned: %1").arg(card), scannedMessageMs);
    announcingCard = false;
    lastResult->announce(tr("Last card: %1").arg(card));
}

// Either session's failure; the session has closed its link by now.
void VireoConfig::linkFailed(LinkFailure failure)
{
    switch (failure) {
    case LinkFailure::NotResponding:
        uart_nack();
        break;
    case LinkFailure::CommunicationError:
        failLink(tr("Device communication error"));
        break;
    case LinkFailure::Disconnected:
        failLink(tr("The device has been disconnected"));
        break;
    }
}

void VireoConfig::failLink(const QString &text)
{
    // The box runs an event loop of its own: a late reply or a second failure arriving
    // meanwhile must neither carry the exchange on nor bring up another box.
    dropLink();
    QMessageBox::critical(this, tr("Vireo Config"), text);
    // The link is gone: the program ends, with nothing for a window to ask (exit(0), not Qt 6's
    // quit(), which asks the windows to close first).
    QCoreApplication::exit(0);
}

void VireoConfig::uart_nack()
{
    failLink(tr("The device is not responding"));
}
