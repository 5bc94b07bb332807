// SPDX-License-Identifier: GPL-3.0-or-later

// Prints how long whole HID exchanges take on the real window and the real
// 50 ms poll, with an emulated reader that answers at once, next to the floor
// the poll sets (one command per poll); and what the idle poll costs in CPU.
//
//   hid_exchange [runs] [idle seconds]     (defaults: 3 runs, 10 s)

#include "hidemu.h"
#include "vireoconfig.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

const char readerName[] = "ABC123 (HID @ /dev/hidraw0)";
const int pollPeriodMs = 50;
const int exchangeLimitMs = 20000;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until the status bar shows `message`; returns the elapsed milliseconds, or -1.
double waitForStatus(VireoConfig &window, const QString &message, const QElapsedTimer &clock)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (window.statusBar()->currentMessage() == message)
            loop.exit(0);
        else if (clock.elapsed() > exchangeLimitMs)
            loop.exit(1);
    });
    check.start(1);
    if (loop.exec() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

struct ExchangeFigures
{
    QList<double> readMs;
    QList<double> writeMs;
    int readCommands = 0;
    int writeCommands = 0;
};

ExchangeFigures measureExchanges(const QString &firmware, int runs)
{
    ExchangeFigures figures;
    for (int run = 0; run < runs; ++run) {
        HidEmu::reset();
        HidReader *reader = HidEmu::addReader(firmware, QStringLiteral("ABC123"));
        VireoConfig window;

        QElapsedTimer clock;
        clock.start();
        if (!window.connectDevice(QLatin1String(readerName)))
            return figures;
        figures.readMs << waitForStatus(window, QStringLiteral("Config read"), clock);
        figures.readCommands = reader->writtenCommands().size();

        reader->clearWrittenReports();
        clock.restart();
        window.findChild<QAction *>(QStringLiteral("actionWrite"))->trigger();
        figures.writeMs << waitForStatus(window, QStringLiteral("Configuration has been written"), clock);
        figures.writeCommands = reader->writtenCommands().size();
    }
    return figures;
}

// CPU seconds the process spends in an idle event loop of `seconds`: a window connected to a reader,
// whose first read is over, or a window without a link (no poll) as the baseline.
double idleCpu(int seconds, bool connected)
{
    HidEmu::reset();
    HidEmu::addReader(QStringLiteral("2.9m"), QStringLiteral("ABC123"));
    VireoConfig window;
    if (connected)
        window.connectDevice(QLatin1String(readerName));
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit); // the first read ends well within this
    settle.exec();

    const double before = cpuSeconds();
    QEventLoop idle;
    QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    return cpuSeconds() - before;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int idleSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;

    std::printf("HID exchanges, emulated reader answering at once, %d ms poll, median of %d runs\n", pollPeriodMs,
                runs);
    std::printf("%-8s %-6s %9s %11s %10s %10s\n", "reader", "chain", "commands", "floor ms", "wall ms", "over ms");
    const QStringList readers = {QStringLiteral("2.9m"), QStringLiteral("1.6F"), QStringLiteral("1.0F"),
                                 QStringLiteral("3.0e")};
    for (const QString &firmware : readers) {
        const ExchangeFigures figures = measureExchanges(firmware, runs);
        const double readFloor = figures.readCommands * pollPeriodMs;
        const double writeFloor = figures.writeCommands * pollPeriodMs;
        const double read = median(figures.readMs);
        const double write = median(figures.writeMs);
        std::printf("%-8s %-6s %9d %11.0f %10.1f %10.1f\n", qPrintable(firmware), "read", figures.readCommands,
                    readFloor, read, read - readFloor);
        std::printf("%-8s %-6s %9d %11.0f %10.1f %10.1f\n", qPrintable(firmware), "write", figures.writeCommands,
                    writeFloor, write, write - writeFloor);
    }
    // The poll is a coarse Qt timer, which may fire up to 5 % early: a few ms under the floor is normal.
    std::printf("(floor = commands x %d ms; the coarse poll timer may run up to 5 %% early)\n", pollPeriodMs);

    std::printf("\nIdle CPU time over %d s, scaled to one minute\n", idleSeconds);
    const double withPoll = idleCpu(idleSeconds, true);
    const double withoutPoll = idleCpu(idleSeconds, false);
    const double scale = 60.0 / idleSeconds;
    std::printf("%-28s %10.1f ms/min\n", "window idle, poll running", withPoll * scale * 1000);
    std::printf("%-28s %10.1f ms/min\n", "window idle, no link", withoutPoll * scale * 1000);
    std::printf("%-28s %10.1f ms/min  (%.3f %% of one core, %d polls/min)\n", "cost of the poll",
                (withPoll - withoutPoll) * scale * 1000, (withPoll - withoutPoll) / idleSeconds * 100,
                60000 / pollPeriodMs);
    return 0;
}
