// SPDX-License-Identifier: GPL-3.0-or-later
// How soon `vireoctl scan` prints a HID reader's card after its last key event: a umockdev bed
// whose reader has a keyboard, vireoctl scan as a child, cards typed one after another; the time
// from writing a card's Return to reading its line. Run under umockdev-wrapper (bench/run_scan_bench.sh).

#include "fakereaderbed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <linux/input-event-codes.h>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_latency <vireoctl> [cards]\n");
        return 2;
    }
    const int cards = argc > 2 ? std::atoi(argv[2]) : 50;
    QTemporaryDir folder(QStringLiteral("/tmp/vireo-scanbench-XXXXXX"));
    qputenv("TMPDIR", QFile::encodeName(folder.path()));
    FakeReaderBed bed;
    const int reader = bed.addReader(FakeReader::hid(QStringLiteral("B1")));
    const int keyboard = reader >= 0 ? bed.addKeyboard(reader) : -1;
    if (keyboard < 0) {
        std::fprintf(stderr, "scan_latency: %s\n", qPrintable(bed.errorString()));
        return 1;
    }
    QProcess scan;
    scan.start(QString::fromLocal8Bit(argv[1]),
               {QStringLiteral("scan"), QStringLiteral("--device"), bed.location(reader), QStringLiteral("--count"),
                QString::number(cards)});
    QElapsedTimer waited;
    waited.start();
    while (bed.grabsHeld(keyboard) == 0 && waited.elapsed() < 10000)
        scan.waitForReadyRead(10);
    if (bed.grabsHeld(keyboard) == 0) {
        std::fprintf(stderr, "scan_latency: vireoctl never took the keyboard: %s\n",
                     scan.readAllStandardError().constData());
        return 1;
    }
    std::vector<double> latencies;
    for (int card = 0; card < cards; ++card) {
        bed.type(keyboard, {{KEY_0, 1}, {KEY_0, 0}, {KEY_4 + card % 5, 1}, {KEY_4 + card % 5, 0}, {KEY_ENTER, 1}});
        QElapsedTimer clock;
        clock.start();
        bed.type(keyboard, {{KEY_ENTER, 0}});
        while (!scan.canReadLine() && clock.elapsed() < 2000)
            scan.waitForReadyRead(1);
        latencies.push_back(clock.nsecsElapsed() / 1e6);
        scan.readLine();
    }
    scan.waitForFinished(5000);
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2];
    const double worst = latencies.back();
    std::printf("  %d cards ended by Return: median %.2f ms, worst %.2f ms from the last key event to the line "
                "(goal <= 5 ms: %s)\n",
                cards, median, worst, median <= 5.0 ? "ok" : "OVER");
    return 0;
}
