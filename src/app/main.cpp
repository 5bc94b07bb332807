// SPDX-License-Identifier: GPL-3.0-or-later

#include "appinfo.h"
#include "commandline.h"
#include "devicepermission.h"
#include "nocoredump.h"
#include "qmaterialicon.h"
#include "settingswritebehind.h"
#include "theme.h"
#include "trafficlog.h"
#include "translations.h"
#include "vireoconfig.h"

#include <QApplication>
#include <QIcon>
#include <QInputDialog>
#include <QMessageBox>
#include <QSettings>
#include <QTranslator>

namespace {
// Long enough for the window to be up and filled by the first read.
constexpr int startSettingsWriteDelayMs = 1000;

// The reader to connect to: the one given by --port, the only one attached, or the user's choice.
// Empty when there is none or the user cancels; `failure` then holds the message to show, if any.
QString chooseDevice(VireoConfig *window, const CommandLine &commandLine, QString *failure)
{
    if (commandLine.parser.isSet(commandLine.port))
        return serialPortDisplayName(commandLine.parser.value(commandLine.port));

    const QStringList devices = window->listDevices();
    if (devices.isEmpty()) {
        *failure = QCoreApplication::translate("Application", "No connected devices");
        return QString();
    }
    if (devices.size() == 1)
        return devices.first();

    bool chosen = false;
    const QString device = QInputDialog::getItem(
        window, QCoreApplication::translate("Application", "Vireo Config"),
        QCoreApplication::translate("Application", "Select device") + QLatin1Char(':'), devices, 0, false, &chosen);
    return chosen ? device : QString();
}

int runWindow(const CommandLine &commandLine)
{
    VireoConfig *window = new VireoConfig;
    int exitCode = 1;
    QString failure;
    QString failureHint;
    const QString device = chooseDevice(window, commandLine, &failure);
    if (!device.isEmpty()) {
        if (window->connectDevice(device)) {
            window->show();
            exitCode = QApplication::exec();
        } else {
            failure = QCoreApplication::translate("Application", "Connection failed");
            // The usual cause on a fresh system: the reader's node is root's until the udev rule is in place.
            const QString deniedNode = deniedDeviceNode(device);
            if (!deniedNode.isEmpty())
                failureHint = QCoreApplication::translate("Application",
                                                          "You have no permission to open %1. Install the udev rule "
                                                          "70-vireo.rules (see README) and plug the reader in again.")
                                  .arg(deniedNode);
            else if (!window->busyDeviceNode().isEmpty())
                failureHint =
                    QCoreApplication::translate("Application", "Another program is using %1 (vireoctl, or Vireo Config "
                                                               "once more). Close it and try again.")
                        .arg(window->busyDeviceNode());
        }
    }
    if (!failure.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("Application", "Vireo Config"), failure,
                        QMessageBox::Ok, window);
        // The failure may quote a reader's or a file's text: shown as it is, never as markup.
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(failureHint);
        box.exec();
    }
    // The window closes the reader's handle; it goes before the translators its texts came from.
    delete window;
    return exitCode;
}
} // namespace

int main(int argc, char **argv)
{
    // The form holds the reader's keys.
    forbidCoreDumps();
    // Help and version end the program before any window: without a display (an administrator
    // over SSH) Qt's text-only platform serves, where the Gui platform would abort the start.
    if (asksOnlyForText(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 always scales.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
#endif
    QApplication app(argc, argv);
    // From the start, so that a saved log holds the whole run.
    TrafficLog::install();
    QCoreApplication::setOrganizationName(AppInfo::organizationName);
    QCoreApplication::setApplicationName(AppInfo::applicationName);
    QCoreApplication::setApplicationVersion(AppInfo::version);
    // Qt plug-ins placed beside the program are found without installing them.
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
    QApplication::setWindowIcon(QIcon(AppInfo::windowIcon));

    CommandLine commandLine;
    commandLine.parser.process(app);
    // What the start stores reaches the disk once the window is up, not on the way to it.
    QSettings settings;
    const SettingsWriteBehind settingsWrite(&settings, startSettingsWriteDelayMs);
    settleLanguage(commandLine, settings);

    // The look is settled before any window exists: the main window takes its icons when it is built.
    setupTheme(&commandLine.parser, QString());
    QMaterialIcon::instance()->setupColors(isDarkTheme());
    const QList<QTranslator *> translators = installTranslators(&settings, AppInfo::catalogueFolder);

    const int exitCode = runWindow(commandLine);

    for (QTranslator *translator : translators)
        QCoreApplication::removeTranslator(translator);
    qDeleteAll(translators);
    return exitCode;
}
