// SPDX-License-Identifier: GPL-3.0-or-later

// The HID session alone, without any window: input reports as hid_read hands them
// to the session's poll, through the report checks into the answer interpreter,
// during a read or a write, for any firmware. The input format is fuzz_hid's, so
// its corpus and regressions replay here as well:
//
// Input: [mode] [firmware] reports...
//   mode      even: a read, odd: a write
//   firmware  index into Firmwares::texts; the harness answers the version query
//             with it before the input's own reports
//   report    [size] then that many bytes: size 0-64 is what hid_read returns
//             (0: nothing waiting), 255 a read error, anything else 64 bytes
// The reports stop at the first failure: the session has closed the reader (the
// window shows its critical box and quits there).
// Each input starts from the same state: a new session on the open reader. A write
// sends the form as the window builds it, with every answer applied as it comes,
// the way the window's form takes them in.

#include "firmwares.h"
#include "hidapi_replay.h"
#include "hidsession.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int ReportSize = 64;
constexpr unsigned char ReadError = 255;
const QByteArray readerPath = QByteArrayLiteral("/dev/hidraw-fuzz");

// The window's form as built, once connected to a HID reader.
ReaderConfig formAsBuilt()
{
    ReaderConfig c;
    c.gain = 18;
    c.scanIntervalMs = 1;
    c.classicKey = QStringLiteral("FFFFFFFFFFFF");
    c.ultralightKey = QStringLiteral("FFFFFFFF");
    c.plusKey = QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    c.present = allSettings();
    return c;
}

QByteArray versionAnswer(const char *text)
{
    QByteArray report(ReportSize, '\0');
    report[0] = 2;    // report id
    report[1] = 0x01; // the version command
    const QByteArray bytes(text);
    report[6] = char(bytes.size());
    report.replace(7, bytes.size(), bytes);
    return report;
}

// Runs one exchange on a new session; `reports` as in the input format.
void exchange(bool writing, const char *firmware, const uint8_t *reports, size_t size)
{
    HidReplay::clear();
    HidSession session;
    bool failed = false;
    QObject::connect(&session, &ReaderSession::failed, &session, [&failed] { failed = true; });
    if (!session.openPath(readerPath)) {
        std::fprintf(stderr, "cannot open the replayed reader\n");
        std::abort();
    }
    const ReaderConfig form = formAsBuilt();
    if (writing)
        session.write([&session, form] { return form.overlaid(session.reported()); });
    else
        session.read();
    HidReplay::queueReport(versionAnswer(firmware));
    session.poll();

    size_t at = 0;
    while (at < size && !failed) {
        const unsigned char length = reports[at++];
        if (length == ReadError) {
            HidReplay::queueReadError();
            session.poll();
            continue;
        }
        const size_t count = std::min<size_t>(length <= ReportSize ? length : ReportSize, size - at);
        HidReplay::queueReport(QByteArray(reinterpret_cast<const char *>(reports + at), int(count)));
        session.poll();
        at += count;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Never destroyed; it stays reachable for the leak checker.
    new QCoreApplication(*argc, *argv);
    // Both modes once, a time-out and a read error, before the leak checks start.
    const uint8_t silence[10] = {};
    const uint8_t readError[] = {ReadError};
    exchange(false, "2.9m", nullptr, 0);
    exchange(true, "2.9m", silence, sizeof silence);
    exchange(false, "1.0F", readError, sizeof readError);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return -1;
    exchange(data[0] & 1, Firmwares::pick(data[1]), data + 2, size - 2);
    return 0;
}
