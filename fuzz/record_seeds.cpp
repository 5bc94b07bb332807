// SPDX-License-Identifier: GPL-3.0-or-later

// Records the seed corpora of the window targets from real exchanges: the real
// window reads and writes each firmware of Firmwares::texts against the
// emulator (the AT engine on the serial side, the HID reader model on the HID
// side), and the reader's side of each exchange becomes one seed, framed the
// way fuzz_serial and fuzz_hid take their input.
//
//   fuzz_record_seeds <fuzz source folder>   writes corpus/serial and corpus/hid

#include "distinctivesettings.h"
#include "firmwares.h"
#include "fuzzapp.h"
#include "hidapi_replay.h"
#include "vireoconfig.h"

#include "atengine.h"
#include "hidreader.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimerEvent>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Settings that differ from the form's initial state wherever they can, as the seeds were recorded.
ReaderSettings distinctive()
{
    ReaderSettings s = distinctiveSettings();
    s.led = false;
    s.hf = false;
    s.appendReturn = true;
    s.block = 7;
    s.formatLine = "%UID%;x";
    return s;
}

void save(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

QString safeName(const char *firmware)
{
    return *firmware ? QString::fromLatin1(firmware) : QStringLiteral("none");
}

// The serial side: the window writes to a pseudo-terminal, the engine answers
// each command, and the answers go back through the window's line splitter.
class SerialExchange
{
public:
    SerialExchange(VireoConfig *window, int master, const char *firmware)
        : window(window), master(master), engine(QString::fromLatin1(firmware), QStringLiteral("FUZZ01"))
    {
        engine.model().committed = distinctive();
        engine.model().working = engine.model().committed;
        // What connecting sent is not part of the recorded exchanges.
        char buffer[4096];
        while (read(master, buffer, sizeof buffer) > 0) {
        }
    }

    // Answers until the window is idle again; returns what the reader sent.
    QByteArray run(QAction *action)
    {
        QByteArray sent;
        action->trigger();
        for (int step = 0; step < 200 && window->phase() != VireoConfig::Idle; ++step) {
            char buffer[4096];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got > 0)
                input.append(buffer, int(got));
            QByteArray frame;
            QByteArray command;
            bool answered = false;
            while (AtEngine::takeFrame(input, &frame)) {
                if (!AtEngine::commandIn(frame, &command))
                    continue;
                const QByteArray reply = AtEngine::onTheWire(engine.handle(command));
                sent += reply;
                window->uart_receive(reply);
                answered = true;
            }
            if (!answered && got <= 0)
                break;
        }
        return sent;
    }

private:
    VireoConfig *window;
    int master;
    AtEngine engine;
    QByteArray input;
};

void recordSerial(const QString &folder)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        std::exit(1);
    for (int i = 0; i < Firmwares::count; ++i) {
        const char *firmware = Firmwares::texts[i];
        VireoConfig window;
        if (!window.connectDevice(QStringLiteral("FUZZ01 (CDC-AT @ %1)").arg(QString::fromLocal8Bit(ptsname(master)))))
            std::exit(1);
        SerialExchange exchange(&window, master, firmware);
        const QByteArray readSent = exchange.run(window.findChild<QAction *>(QStringLiteral("actionRead")));
        const QByteArray writeSent = exchange.run(window.findChild<QAction *>(QStringLiteral("actionWrite")));
        // Identification phase, the whole read; write phase, the whole write. Chunk sizes vary.
        save(folder, QStringLiteral("read-") + safeName(firmware),
             QByteArray(1, 1) + char(i) + char(i * 7 % 64) + readSent);
        save(folder, QStringLiteral("write-") + safeName(firmware),
             QByteArray(1, 3) + char(i) + char(i * 5 % 64) + writeSent);
    }
    // Scanned cards while idle, whole and split.
    save(folder, QStringLiteral("idle-cards"), QByteArray("\x00\x0c\x05", 3) + "0004123456\r\n3A5F00C2\r\n");
    close(master);
}

void recordHid(const QString &folder)
{
    for (int i = 0; i < Firmwares::count; ++i) {
        const char *firmware = Firmwares::texts[i];
        HidReader reader(QString::fromLatin1(firmware), QStringLiteral("FUZZ01"), QStringLiteral("/dev/hidraw-fuzz"));
        reader.model().committed = distinctive();
        reader.model().working = reader.model().committed;
        QByteArray sent;
        bool versionSeen = false;
        HidReplay::clear();
        HidReplay::setResponder([&](const QByteArray &report) {
            const QByteArray answer = reader.answer(report);
            // The harness gives the version answer itself; the seed holds the rest.
            if (!answer.isEmpty() && (versionSeen || quint8(report.at(1)) != 0x01))
                sent += char(answer.size()) + answer;
            versionSeen = versionSeen || quint8(report.at(1)) == 0x01;
            return answer;
        });
        VireoConfig window;
        window.connectDevice(QLatin1String(HidReplay::readerName));
        for (const char *action : {"actionRead", "actionWrite"}) {
            HidReplay::clear();
            sent.clear();
            versionSeen = false;
            window.findChild<QAction *>(QLatin1String(action))->trigger();
            for (int tick = 0; tick < 200; ++tick) {
                QTimerEvent event(window.pollTimer());
                QCoreApplication::sendEvent(&window, &event);
            }
            const bool writing = action[6] == 'W';
            save(folder, QString::fromLatin1(writing ? "write-" : "read-") + safeName(firmware),
                 QByteArray(1, char(writing)) + char(i) + sent);
        }
        HidReplay::setResponder(nullptr);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz source folder>\n", argv[0]);
        return 2;
    }
    FuzzApp::instance();
    const QString root = QString::fromLocal8Bit(argv[1]);
    recordSerial(root + QStringLiteral("/corpus/serial"));
    recordHid(root + QStringLiteral("/corpus/hid"));
    std::printf("%s\n", FuzzApp::dialogsShown() ? "dialogs were shown: check the exchanges" : "recorded");
    return 0;
}
