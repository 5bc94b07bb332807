// SPDX-License-Identifier: GPL-3.0-or-later
#include "savelogaction.h"

#include "appinfo.h"
#include "filechooser.h"
#include "plainbox.h"
#include "privatefile.h"
#include "trafficlog.h"
#include "vireoconfig.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>

namespace {
// Adds an entry and a separator at the top of the help menu. Triggering it asks for a path,
// renders the log as text and writes that to the file; a box appears only if the write fails.
constexpr char logSuffix[] = "log";
constexpr char suggestedLogName[] = "vireocfg-traffic.log";
} // namespace

void addSaveLogAction(QWidget *window, QMenu *helpMenu)
{
    auto *action = new QAction(VireoConfig::tr("Save Log..."), window);
    action->setObjectName(QStringLiteral("actionSaveLog"));
    // Null for an empty menu, in which case both inserts append instead.
    QAction *first = helpMenu->actions().value(0);
    helpMenu->insertAction(first, action);
    helpMenu->insertSeparator(first);
    // Decided once, here: a log installed after this call leaves the entry disabled.
    action->setEnabled(TrafficLog::instance() != nullptr);

    // The window as context ends the connection with it, so the captured pointer stays valid.
    QObject::connect(action, &QAction::triggered, window, [window] {
        const TrafficLog *log = TrafficLog::instance();
        if (!log)
            return;
        FileRequest request;
        request.mode = FileRequest::Save;
        request.caption = VireoConfig::tr("Save Log");
        request.filter = VireoConfig::tr("Log files (*.log)");
        request.defaultSuffix = QLatin1String(logSuffix);
        request.suggestedName = QLatin1String(suggestedLogName);
        const QString path = chooseFile(window, request);
        if (path.isEmpty())
            return;
        const QString program =
            QStringLiteral("%1 %2").arg(QCoreApplication::applicationName().toLower(), QLatin1String(AppInfo::version));
        // Serial numbers and node names are in it: private like a profile.
        QString failure;
        // The text is taken after the file is chosen, so lines logged meanwhile are included.
        if (!writePrivateFile(path, log->text(program), &failure)) {
            showPlainBox(
                window, QMessageBox::Warning, request.caption,
                VireoConfig::tr("The file %1 cannot be written: %2").arg(QDir::toNativeSeparators(path), failure));
        }
    });
}
