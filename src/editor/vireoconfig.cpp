// SPDX-License-Identifier: GPL-3.0-or-later

// The window itself: building the form, its initial state, and the halves of
// Read, Write and Upgrade that do not depend on the transport.

#include "vireoconfig.h"
#include "appinfo.h"
#include "capabilities.h"
#include "cdcatsession.h"
#include "formbinding.h"
#include "hidsession.h"
#include "plainbox.h"
#include "profileactions.h"
#include "qmaterialicon.h"
#include "savelogaction.h"
#include "ui_vireoconfig.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>

VireoConfig::VireoConfig(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::VireoConfig), uart(this), idleReplyTimer(this)
{
    ui->setupUi(this);
    // It shows the reader's version text: never rendered as markup.
    ui->deviceInfoLabel->setTextFormat(Qt::PlainText);
    hidCreateSession();

    setUpFormFields(*ui);
    ui->blockSpin->setEnabled(false);
    ui->ulevGroup->setEnabled(false);
    ui->plusBox->setEnabled(false);
    ui->ifaceCombo->setEnabled(false);

    QMaterialIcon::setIcon(ui->actionExit, QStringLiteral("logout"));
    QMaterialIcon::setIcon(ui->actionWrite, QStringLiteral("save"));
    QMaterialIcon::setIcon(ui->actionRead, QStringLiteral("sync"));
    QMaterialIcon::setIcon(ui->actionUpgrade, QStringLiteral("system_update"));

    // Usable only once the first read has filled the form.
    ui->mainToolBar->setEnabled(false);

    setWindowTitle(tr("Vireo Configurator v%1").arg(QLatin1String(AppInfo::version)));

    idleReplyTimer.setSingleShot(true);
    idleReplyTimer.setInterval(CdcAtSession::replyTimeoutMs);

    connect(&uart, &QSerialPort::readyRead, this, &VireoConfig::uart_readyRead);
    connect(&uart, &QSerialPort::errorOccurred, this, &VireoConfig::uart_error);
    connect(ui->actionExit, &QAction::triggered, qApp, &QCoreApplication::quit);
    connect(ui->actionAbout_Qt, &QAction::triggered, this, [this] { QMessageBox::aboutQt(this, tr("About Qt")); });
    connect(ui->actionAbout, &QAction::triggered, this, &VireoConfig::about);

    // Menu entries added since, each with handlers of its own: the window's slots stay as they are.
    new ProfileActions(this, *ui);
    addSaveLogAction(this, ui->menuHelp);
}

VireoConfig::~VireoConfig()
{
    // Before `uart`, which it talks over; as a child it would go only after the members.
    delete cdcSession;
    cdcSession = nullptr;
    if (pollTimerId > 0)
        killTimer(pollTimerId);
    // First, while the form is whole: the session closes its reader, and nothing it
    // emits can reach a window half torn down.
    delete hidSession;
    delete ui;
}

bool VireoConfig::hasActiveLink() const
{
    return (transport == Hid && hidHandle()) || (transport == CdcAt && uart.isOpen());
}

ReaderSession *VireoConfig::activeSession() const
{
    if (transport == CdcAt && cdcSession)
        return cdcSession;
    return hidSession;
}

void VireoConfig::on_actionRead_triggered()
{
    if (!hasActiveLink())
        return;
    // The session goes on from the firmware known so far until the reader names its own.
    setFirmware(firmware(), QString());
    // Emptied rather than refilled: the reader's answer fills it again.
    ui->ulevGroup->setEnabled(false);
    ui->ulevEdit->clear();
    writeInProgress = 0;
    if (transport != Hid)
        uart_startRead();
    else
        hidStartRead();
}

void VireoConfig::on_actionWrite_triggered()
{
    if (!hasActiveLink())
        return;
    // The rule a profile's plan applies too; the link the line goes over decides what is checked.
    const QString line = ui->fmtEdit->text();
    const FormatLineCheck check = checkFormatLine(line, firmware(), transport == Hid ? Link::Hid : Link::CdcAt);
    if (check.problem != FormatLineCheck::None) {
        QString text;
        if (check.problem == FormatLineCheck::TooLong) {
            text = tr("The format line is too long. Maximum allowed length is %1 characters.").arg(check.limit);
        } else if (check.problem == FormatLineCheck::ControlCharacter) {
            text = tr("The format line holds a control character, which the device cannot store.");
        } else {
            // A character beyond the basic plane is shown whole, not as half a surrogate pair.
            const int length = line.at(check.at).isHighSurrogate() && check.at + 1 < line.size() ? 2 : 1;
            text = tr("The format line holds \"%1\", which the device cannot store.").arg(line.mid(check.at, length));
        }
        showPlainBox(this, QMessageBox::Warning, tr("Output Format"), text);
        return;
    }
    writeInProgress = 1;
    if (transport != Hid)
        uart_startWrite();
    else
        hidStartWrite();
}

void VireoConfig::on_actionUpgrade_triggered()
{
    if (transport == Hid && hidHandle()) {
        hidUpgrade();
    } else if (transport == CdcAt && uart.isOpen()) {
        uart_upgrade();
    } else {
        ui->statusBar->showMessage(tr("No active connection"));
        return;
    }
    // The reader leaves for its upgrade mode without answering. exit(0), not quit(): Qt 6's quit()
    // would ask the windows to close first, as File > Exit does.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}
