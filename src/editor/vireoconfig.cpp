// SPDX-License-Identifier: GPL-3.0-or-later

// The window itself: building the form, its initial state, and the halves of
// Read, Write and Upgrade that do not depend on the transport.

#include "vireoconfig.h"
#include "announcementlabel.h"
#include "appinfo.h"
#include "capabilities.h"
#include "cdcatsession.h"
#include "formaccessibility.h"
#include "formbinding.h"
#include "hidsession.h"
#include "keyboardaccess.h"
#include "plainbox.h"
#include "profileactions.h"
#include "qmaterialicon.h"
#include "savelogaction.h"
#include "settingtable.h"
#include "ui_vireoconfig.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>

namespace {

// The first key a write would send that is not all hex digits of its full length; Setting() when none.
Setting incompleteKey(const ReaderConfig &wanted, const QVersionNumber &firmware, Link link)
{
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        const SettingRow &row = settingRow(*s);
        if (row.kind != ValueKind::Key || !carries(*s, firmware, link))
            continue;
        const QString &key = wanted.*row.text;
        const bool hex = std::all_of(key.begin(), key.end(), [](QChar c) {
            const char16_t u = c.unicode();
            return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
        });
        if (key.size() != row.min || !hex)
            return *s;
    }
    return Setting();
}

} // namespace

VireoConfig::VireoConfig(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::VireoConfig), uart(this), idleReplyTimer(this)
{
    installComboBoxAccessibility();
    installAnnouncementAccessibility();
    ui->setupUi(this);
    const QSize formSize = size();
    // It shows the reader's version text: never rendered as markup.
    ui->deviceInfoLabel->setTextFormat(Qt::PlainText);
    hidCreateSession();

    setUpFormFields(*ui);
    nameFormControls(*ui);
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
    addKeyboardAccess(this, *ui);

    // Status messages pass (a card's after two seconds); the last one stays here, and is spoken.
    lastResult = new AnnouncementLabel(ui->statusBar);
    lastResult->setObjectName(QStringLiteral("lastResultLabel"));
    ui->statusBar->addPermanentWidget(lastResult);
    notCapturing = new QLabel(tr("Cards are not being captured"), ui->statusBar);
    notCapturing->setObjectName(QStringLiteral("notCapturingLabel"));
    notCapturing->setTextFormat(Qt::PlainText);
    notCapturing->hide();
    ui->statusBar->addPermanentWidget(notCapturing);
    connect(ui->statusBar, &QStatusBar::messageChanged, this, [this](const QString &message) {
        if (!message.isEmpty() && !announcingCard)
            lastResult->announce(message);
    });
    // The HID grab follows the application, not this window: one of its dialogs keeps the cards.
    applicationActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        applicationActive = state == Qt::ApplicationActive;
        followActivation();
    });

    // Tab titles are never cut: the tab bar asks for their whole width.
    ui->tabWidget->setUsesScrollButtons(false);
    ui->tabWidget->setElideMode(Qt::ElideNone);
    // The form's own size where it fits; with a larger font the layout's size hint, so that every
    // tab title and key digit shows; never more than the screen.
    QSize opening = formSize.expandedTo(sizeHint());
    if (const QScreen *screen = this->screen())
        opening = opening.boundedTo(screen->availableGeometry().size());
    resize(opening);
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
    // A trigger that reaches the slot all the same (QAction::trigger() ignores the disabled state)
    // would cut the running exchange off.
    if (!hasActiveLink() || exchangeRunning())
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
    if (!hasActiveLink() || exchangeRunning())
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
    // Whatever put a key's text there, only whole keys of hex digits go out.
    const Setting badKey = incompleteKey(configFromForm(*ui), firmware(), transport == Hid ? Link::Hid : Link::CdcAt);
    if (badKey != Setting()) {
        showPlainBox(this, QMessageBox::Warning, settingLabel(badKey),
                     tr("The key must be %1 hexadecimal digits.").arg(settingRow(badKey).min));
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
    if (exchangeRunning())
        return;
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
