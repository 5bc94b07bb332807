// SPDX-License-Identifier: GPL-3.0-or-later

// Preloaded (LD_PRELOAD) into the program by scripts/run.sh and scripts/screenshots.sh when they run
// it on a virtual display. Once the main window shows "Config read", in whatever language it runs,
// and has painted it, the probe writes the window's native id to the file named by
// VIREOCFG_READY_FILE: the script then takes the screenshot of that window, instead of guessing how
// long the start takes. The product has no hook for this. With VIREOCFG_READY_MENU naming one of
// the window's menus ("menuFile"), that menu is opened first and the file holds the part of the
// screen to take instead, window and menu, as "WxH+X+Y". With VIREOCFG_READY_QUIT set the program
// then ends as File > Exit ends it, closing its port (a killed program leaves the port's lock file).
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSaveFile>
#include <QStatusBar>
#include <QTimer>

namespace {
class ReadyProbe : public QObject
{
public:
    explicit ReadyProbe(QObject *parent) : QObject(parent)
    {
        // The window is made before the event loop runs; look for it until it is there.
        connect(&search, &QTimer::timeout, this, &ReadyProbe::findWindow);
        search.start(10);
    }

private:
    void findWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *candidate = qobject_cast<QMainWindow *>(widget);
            if (!candidate || candidate->objectName() != QLatin1String("VireoConfig"))
                continue;
            search.stop();
            window = candidate;
            QStatusBar *bar = window->statusBar();
            connect(bar, &QStatusBar::messageChanged, this, &ReadyProbe::messageShown);
            messageShown(bar->currentMessage());
            return;
        }
    }

    void messageShown(const QString &message)
    {
        if (announced || message != QCoreApplication::translate("VireoConfig", "Config read"))
            return;
        announced = true;
        // From the event loop, once the handler that showed the message has finished.
        QTimer::singleShot(0, this, [this] {
            if (!window || !window->isVisible())
                return;
            // An empty name would match any menu: no name, no menu.
            const QString menuName = qEnvironmentVariable("VIREOCFG_READY_MENU");
            QMenu *menu = menuName.isEmpty() ? nullptr : window->findChild<QMenu *>(menuName);
            if (menu) {
                QMenuBar *bar = window->menuBar();
                menu->popup(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).bottomLeft()));
            }
            // The menu shows from the event loop too.
            QTimer::singleShot(0, this, [this, menu] { announce(menu); });
        });
    }

    void announce(QMenu *menu)
    {
        if (!window)
            return;
        // Painted and sent to the display before the script looks.
        window->repaint();
        QByteArray content = QByteArray::number(quint64(window->winId()));
        if (menu) {
            menu->repaint();
            const QRect area = window->frameGeometry().united(menu->geometry());
            content = QStringLiteral("%1x%2+%3+%4")
                          .arg(area.width())
                          .arg(area.height())
                          .arg(area.x())
                          .arg(area.y())
                          .toLatin1();
        }
        QSaveFile file(qEnvironmentVariable("VIREOCFG_READY_FILE"));
        if (file.fileName().isEmpty() || !file.open(QIODevice::WriteOnly))
            return;
        file.write(content + '\n');
        file.commit();
        if (qEnvironmentVariableIsSet("VIREOCFG_READY_QUIT"))
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    QTimer search;
    QPointer<QMainWindow> window;
    bool announced = false;
};

void installReadyProbe()
{
    // Runs inside the application's constructor; the probe lives as long as the application.
    QCoreApplication *app = QCoreApplication::instance();
    new ReadyProbe(app);
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installReadyProbe)
