// SPDX-License-Identifier: GPL-3.0-or-later

// The serial (CDC-AT) receive path without a window: bytes, in chunks, through the
// session's line splitter into its reply interpreter. The input is fuzz_serial's, so its
// corpus and regressions replay here; what fuzz_serial reaches through the window, this
// reaches in the session alone, without building a form for every input.
//
// Input: [phase] [firmware] [chunk size] bytes...
//   phase       the conversation the bytes arrive in (value % 5): 0 idle after a
//               completed read, 1 identification, 2 query, 3 write, 4 the
//               13.56 MHz read-back after a write (idle where the firmware has none)
//   firmware    index into Firmwares::texts, given in the identification reply
//   chunk size  the bytes arrive in chunks of (value % 64) + 1
// In the write phase a write reported as done must have had an "OK" for each command.
// Each input starts from a new session in the state the window target's read (and write)
// leave the window in. The chunks stop at the first failure: the link is closed by then.

#include "capabilities.h"
#include "cdcatsession.h"
#include "firmwares.h"
#include "serialinput.h"

#include <QCoreApplication>
#include <QIODevice>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// The serial port's stand-in: what the session writes goes nowhere, but its commands
// (each ends in CR) are counted.
class Sink : public QIODevice
{
public:
    bool isSequential() const override { return true; }

    // Commands written since the last call.
    int drain() { return std::exchange(commands, 0); }

protected:
    qint64 readData(char *, qint64) override { return 0; }
    qint64 writeData(const char *data, qint64 size) override
    {
        commands += int(std::count(data, data + size, '\r'));
        return size;
    }

private:
    int commands = 0;
};

// The form's values as the window starts a read with them (the Ultralight key emptied):
// a write sends these wherever the read found nothing.
ReaderConfig formAtReadStart()
{
    ReaderConfig c;
    c.gain = 18;
    c.classicKey = QStringLiteral("FFFFFFFFFFFF");
    c.plusKey = QString(32, QLatin1Char('F'));
    c.present = allSettings();
    return c;
}

// The reader's side of getting to a phase, made once.
const QByteArray acknowledgement = QByteArrayLiteral("OK\r\n");
const QByteArray serialLine = QByteArrayLiteral("S/N FUZZ01\r\nOK\r\n");
struct Firmware
{
    QByteArray versionLine; // the first line of the identification reply
    QVersionNumber version; // what the session makes of it
    QString text;
};
Firmware firmwares[Firmwares::count];

// One input's session on the stand-in port. It gets to the input's phase the shortest way
// that leaves it as the window target's read (and write) leave the window's: the read the
// window target runs first answers every query with a bare "OK", so all it leaves behind
// is the firmware and, for a later write, nothing reported.
struct Run
{
    explicit Run(Sink *device) : sink(device), session(device)
    {
        // A failure in the input before closed it.
        if (!sink->isOpen())
            sink->open(QIODevice::ReadWrite);
        QObject::connect(&session, &ReaderSession::writeFinished, &session, [this] { reportedWritten = true; });
        QObject::connect(&session, &ReaderSession::failed, &session, [this] { failed = true; });
    }

    void acknowledgeUntilLeft(CdcAtSession::Phase phase)
    {
        // Each "OK" sends the next command; a bounded count keeps a fault from looping here.
        for (int i = 0; i < 64 && session.phase() == phase; ++i)
            session.receive(acknowledgement);
    }

    void startIn(int phase, const Firmware &firmware)
    {
        switch (phase) {
        case CdcAtSession::Idle:
            // A new session is idle, as one is after its read.
            break;
        case CdcAtSession::Identify:
        case CdcAtSession::Query:
            session.read();
            session.receive(firmware.versionLine);
            if (phase == CdcAtSession::Query)
                session.receive(serialLine);
            break;
        case CdcAtSession::Write:
        case CdcAtSession::VerifyHf:
            session.setFirmware(firmware.version, firmware.text);
            session.write([] { return formAtReadStart(); });
            writeCommands = sink->drain();
            if (phase == CdcAtSession::VerifyHf)
                acknowledgeUntilLeft(CdcAtSession::Write);
            break;
        }
        sink->drain();
    }

    Sink *sink;
    CdcAtSession session;
    int writeCommands = 0;
    bool reportedWritten = false;
    bool failed = false;
};

Sink *sink = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The reply timer needs an event dispatcher; no event loop ever runs, so it never fires.
    static int argc = 1;
    static char name[] = "vireocfg-fuzz";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    sink = new Sink;
    for (int i = 0; i < Firmwares::count; ++i) {
        Firmware &f = firmwares[i];
        f.versionLine = QByteArray("Vireo RFID reader ") + Firmwares::texts[i] + "\r\n";
        firmwareFromCdcLine(QString::fromLatin1(f.versionLine.chopped(2)), &f.version, &f.text);
    }
    // One run through every phase settles Qt's lazily built state before the leak checks start.
    for (int phase = CdcAtSession::Idle; phase <= CdcAtSession::VerifyHf; ++phase) {
        Run run(sink);
        run.startIn(phase, firmwares[12]);
        run.session.receive("ERROR\r\n");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return -1;
    const int phase = data[0] % 5;
    Run run(sink);
    run.startIn(phase, firmwares[data[1] % Firmwares::count]);
    const size_t chunk = data[2] % 64 + 1;
    for (size_t at = 3; at < size && !run.failed; at += chunk)
        run.session.receive(reinterpret_cast<const char *>(data + at), int(std::min(chunk, size - at)));
    const int commands = sink->drain();
    // A write is done only when every command has had its "OK": the bytes must hold at
    // least one "OK" line per command sent, or a failure was reported as success.
    if (phase == CdcAtSession::Write && run.reportedWritten) {
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 3), int(size - 3));
        const int acknowledgements = SerialInput::acknowledgements(bytes);
        if (acknowledgements < run.writeCommands + commands) {
            std::fprintf(stderr, "write reported done after %d commands and %d \"OK\" lines\n",
                         run.writeCommands + commands, acknowledgements);
            std::abort();
        }
    }
    if (run.session.pendingBytes() > 4096 + 2) {
        std::fprintf(stderr, "receive buffer grew to %d bytes\n", run.session.pendingBytes());
        std::abort();
    }
    return 0;
}
