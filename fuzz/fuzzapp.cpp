// SPDX-License-Identifier: GPL-3.0-or-later

#include "fuzzapp.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>

#include <cstdlib>

namespace {

int shownDialogs = 0;
int shownCriticalBoxes = 0;

class DialogCloser : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            if (auto *dialog = qobject_cast<QDialog *>(watched)) {
                ++shownDialogs;
                if (auto *box = qobject_cast<QMessageBox *>(dialog); box && box->icon() == QMessageBox::Critical)
                    ++shownCriticalBoxes;
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            }
        }
        return false;
    }
};

QApplication *create()
{
    // The caller's choice wins; the fuzz tests set the same.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "vireocfg-fuzz";
    static char *argv[] = {name, nullptr};
    auto *app = new QApplication(argc, argv);
    app->installEventFilter(new DialogCloser);
    // From here on every nested event loop returns at once (no exec() ever runs
    // to clear the flag): a modal box is built and shown but never waits.
    QCoreApplication::quit();
    return app;
}

} // namespace

QApplication &FuzzApp::instance()
{
    static QApplication *app = create();
    return *app;
}

int FuzzApp::dialogsShown()
{
    return shownDialogs;
}

int FuzzApp::criticalBoxesShown()
{
    return shownCriticalBoxes;
}

void FuzzApp::settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
