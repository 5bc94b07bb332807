// SPDX-License-Identifier: GPL-3.0-or-later

// The serial (CDC-AT) receive path: bytes from the port, in chunks, through the
// line splitter into the reply interpreter of a real window connected to a
// pseudo-terminal.
//
// Input: [phase] [firmware] [chunk size] bytes...
//   phase       the conversation the bytes arrive in (value % 5): 0 idle after a
//               completed read, 1 identification, 2 query, 3 write, 4 the
//               13.56 MHz read-back after a write (idle where the firmware has none)
//   firmware    index into Firmwares::texts, given in the identification reply
//   chunk size  the bytes arrive in chunks of (value % 64) + 1
// In the write phase a write reported as done must have had an "OK" for each command.
// Each input starts from the same state: the form as built, a fresh read. The
// chunks stop at the first critical box: the program quits after it.

#include "firmwares.h"
#include "formsnapshot.h"
#include "fuzzapp.h"
#include "serialinput.h"
#include "vireoconfig.h"

#include <QAction>
#include <QApplication>
#include <QStatusBar>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Bed
{
    int master = -1;
    VireoConfig *window = nullptr;
    FormSnapshot *form = nullptr;
    QAction *read = nullptr;
    QAction *write = nullptr;
    // Commands of the write under way, and whether the window has called it done.
    int writeCommands = 0;
    bool reportedWritten = false;
};

Bed *bed = nullptr;

// What the window wrote goes nowhere; the pseudo-terminal must not fill up.
// Returns the number of commands taken out (each ends in CR).
int drain()
{
    int commands = 0;
    char buffer[4096];
    ssize_t got;
    while ((got = read(bed->master, buffer, sizeof buffer)) > 0)
        commands += int(std::count(buffer, buffer + got, '\r'));
    return commands;
}

void receive(const QByteArray &bytes)
{
    bed->window->uart_receive(bytes);
}

void acknowledgeUntilLeft(int phase)
{
    // Each "OK" sends the next command; a bounded count keeps a fault from looping here.
    for (int i = 0; i < 64 && bed->window->phase() == phase; ++i)
        receive("OK\r\n");
}

void connect()
{
    const QString port = QString::fromLocal8Bit(ptsname(bed->master));
    if (!bed->window->connectDevice(QStringLiteral("FUZZ01 (CDC-AT @ %1)").arg(port))) {
        std::fprintf(stderr, "cannot connect to %s\n", qPrintable(port));
        std::abort();
    }
}

void startIn(int phase, const char *firmware)
{
    // Whatever the last input left in the buffer is ended and goes first.
    receive("\r\n");
    FuzzApp::settle();
    // The firmware the window starts with, for lines that name none.
    bed->window->setFirmware(QVersionNumber(), QString());
    bed->window->updateDeviceInfo();
    bed->form->restore();
    // A failure closes the port; the next input connects again.
    if (!bed->window->serialPort().isOpen())
        connect();
    bed->read->trigger();
    drain();
    receive(QByteArray("Vireo RFID reader ") + firmware + "\r\n");
    if (phase == VireoConfig::Identify)
        return;
    receive("S/N FUZZ01\r\nOK\r\n");
    if (phase == VireoConfig::Query)
        return;
    acknowledgeUntilLeft(VireoConfig::Query);
    if (phase == VireoConfig::Idle)
        return;
    drain();
    bed->write->trigger();
    bed->writeCommands = drain();
    if (phase == VireoConfig::Write)
        return;
    acknowledgeUntilLeft(VireoConfig::Write);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApp::instance();
    bed = new Bed;
    bed->master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (bed->master < 0 || grantpt(bed->master) != 0 || unlockpt(bed->master) != 0) {
        std::perror("pseudo-terminal");
        std::abort();
    }
    bed->window = new VireoConfig;
    bed->read = bed->window->findChild<QAction *>(QStringLiteral("actionRead"));
    bed->write = bed->window->findChild<QAction *>(QStringLiteral("actionWrite"));
    bed->form = new FormSnapshot(bed->window);
    if (!bed->read || !bed->write)
        std::abort();
    connect();
    QObject::connect(bed->window->statusBar(), &QStatusBar::messageChanged, [](const QString &message) {
        if (message == QLatin1String("Configuration has been written"))
            bed->reportedWritten = true;
    });
    // One run through every phase settles Qt's lazily built state before the leak checks start.
    for (int phase = VireoConfig::Idle; phase <= VireoConfig::VerifyHf; ++phase)
        startIn(phase, "2.9m");
    receive("ERROR\r\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return -1;
    const int phase = data[0] % 5;
    startIn(phase, Firmwares::pick(data[1]));
    bed->reportedWritten = false;
    const size_t chunk = data[2] % 64 + 1;
    const int criticalBefore = FuzzApp::criticalBoxesShown();
    for (size_t at = 3; at < size && FuzzApp::criticalBoxesShown() == criticalBefore; at += chunk)
        receive(QByteArray(reinterpret_cast<const char *>(data + at), int(std::min(chunk, size - at))));
    const int commands = drain();
    // A write is done only when every command has had its "OK": the bytes must hold at
    // least one "OK" line per command sent, or a failure was reported as success.
    if (phase == VireoConfig::Write && bed->reportedWritten) {
        const QByteArray bytes(reinterpret_cast<const char *>(data + 3), int(size - 3));
        const int acknowledgements = SerialInput::acknowledgements(bytes);
        if (acknowledgements < bed->writeCommands + commands) {
            std::fprintf(stderr, "write reported done after %d commands and %d \"OK\" lines\n",
                         bed->writeCommands + commands, acknowledgements);
            std::abort();
        }
    }
    // What the input posted is delivered within it: libFuzzer's leak check counts
    // allocations per input.
    FuzzApp::settle();
    if (bed->window->pendingBytes() > 4096 + 2) {
        std::fprintf(stderr, "receive buffer grew to %d bytes\n", bed->window->pendingBytes());
        std::abort();
    }
    return 0;
}
