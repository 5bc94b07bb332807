// SPDX-License-Identifier: GPL-3.0-or-later

// Preloaded into the real program (LD_PRELOAD) by bench/run.sh: when the main
// window's status bar first shows "Config read", it writes the moment
// (startmark.h) and ends the program with exit code 0. A message box before that
// (the reader could not be opened or did not answer) is printed on standard error
// and ends the program with exit code 3 rather than waiting for a click. It adds
// one object, one zero timer and a one-comparison event filter to the start-up,
// so it does not weigh on what it measures.
//
//   VIREO_BENCH_MARK=<file>   where the moment goes
//   VIREO_BENCH_STAY=1        write the moment but keep the program running (idle measurements);
//                             SIGTERM then ends it the way closing the window does, so that the
//                             serial port's lock file in /var/lock goes away with it
#include "startmark.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char windowName[] = "VireoConfig";
const char readMessage[] = "Config read";
// Only while the window is not there yet (a device chooser may come first).
const int searchPeriodMs = 5;
const int boxExitCode = 3;

int termPipe[2] = {-1, -1};

void onTerm(int)
{
    const char byte = 1;
    // Only the write is safe here; the event loop does the quitting.
    [[maybe_unused]] const ssize_t written = ::write(termPipe[1], &byte, 1);
}

void quitOnTerm(QObject *parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, termPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(termPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] { QCoreApplication::exit(0); });
    struct sigaction action = {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
}

class ConfigReadProbe : public QObject
{
public:
    explicit ConfigReadProbe(QObject *parent) : QObject(parent)
    {
        m_search.setInterval(searchPeriodMs);
        connect(&m_search, &QTimer::timeout, this, &ConfigReadProbe::findWindow);
        // The window is built before the event loop's first turn, which this waits for.
        QTimer::singleShot(0, this, &ConfigReadProbe::findWindow);
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                std::fprintf(stderr, "message box before \"%s\": %s %s\n", readMessage, qPrintable(box->text()),
                             qPrintable(box->informativeText()));
                QCoreApplication::exit(boxExitCode);
            }
        }
        return false;
    }

private:
    void findWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<QMainWindow *>(widget);
            if (!window || window->objectName() != QLatin1String(windowName))
                continue;
            m_search.stop();
            QStatusBar *bar = window->statusBar();
            connect(bar, &QStatusBar::messageChanged, this, &ConfigReadProbe::messageShown);
            messageShown(bar->currentMessage());
            return;
        }
        m_search.start();
    }

    void messageShown(const QString &message)
    {
        if (m_marked || message != QLatin1String(readMessage))
            return;
        m_marked = true;
        writeStartMark();
        // Boxes from here on belong to the idle program, not to its start.
        QCoreApplication::instance()->removeEventFilter(this);
        if (qEnvironmentVariable("VIREO_BENCH_STAY") == QLatin1String("1"))
            quitOnTerm(this);
        else
            QCoreApplication::exit(0);
    }

    QTimer m_search;
    bool m_marked = false;
};

void installConfigReadProbe()
{
    // Runs inside the application's constructor; the probe lives as long as the application.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        new ConfigReadProbe(app);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installConfigReadProbe)
