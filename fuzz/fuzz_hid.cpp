// SPDX-License-Identifier: GPL-3.0-or-later

// The HID answer handler: input reports as hid_read hands them to the window's
// poll, through the report checks into the answer interpreter, during a read or
// a write, for any firmware.
//
// Input: [mode] [firmware] reports...
//   mode      even: a read, odd: a write
//   firmware  index into Firmwares::texts; the harness answers the version query
//             with it before the input's own reports
//   report    [size] then that many bytes: size 0-64 is what hid_read returns
//             (0: nothing waiting), 255 a read error, anything else 64 bytes
// The reports stop at the first critical box: the program quits after it.
// Each input starts from the same state: the form as built, the reader open.

#include "firmwares.h"
#include "formsnapshot.h"
#include "fuzzapp.h"
#include "hidapi_replay.h"
#include "vireoconfig.h"

#include <QAction>
#include <QApplication>
#include <QTimerEvent>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int ReportSize = 64;
constexpr unsigned char ReadError = 255;

struct Bed
{
    VireoConfig *window = nullptr;
    FormSnapshot *form = nullptr;
    QAction *read = nullptr;
    QAction *write = nullptr;
};

Bed *bed = nullptr;

// One tick of the window's poll timer.
void poll()
{
    QTimerEvent tick(bed->window->pollTimer());
    QCoreApplication::sendEvent(bed->window, &tick);
}

void deliver(const QByteArray &report)
{
    HidReplay::queueReport(report);
    poll();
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

void connect()
{
    // A read error closed the reader; its poll timer is the window's to restart.
    if (bed->window->pollTimer() > 0)
        bed->window->killTimer(bed->window->pollTimer());
    if (!bed->window->connectDevice(QLatin1String(HidReplay::readerName))) {
        std::fprintf(stderr, "cannot open the replayed reader\n");
        std::abort();
    }
}

void start(bool writing, const char *firmware)
{
    HidReplay::clear();
    FuzzApp::settle();
    bed->form->restore();
    if (!bed->window->hidHandle())
        connect();
    (writing ? bed->write : bed->read)->trigger();
    deliver(versionAnswer(firmware));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApp::instance();
    bed = new Bed;
    bed->window = new VireoConfig;
    bed->read = bed->window->findChild<QAction *>(QStringLiteral("actionRead"));
    bed->write = bed->window->findChild<QAction *>(QStringLiteral("actionWrite"));
    bed->form = new FormSnapshot(bed->window);
    if (!bed->read || !bed->write)
        std::abort();
    connect();
    // Both modes once, a time-out and a read error, before the leak checks start.
    start(false, "2.9m");
    start(true, "2.9m");
    for (int i = 0; i < 10; ++i)
        poll();
    HidReplay::queueReadError();
    poll();
    start(false, "1.0F");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return -1;
    start(data[0] & 1, Firmwares::pick(data[1]));
    const int criticalBefore = FuzzApp::criticalBoxesShown();
    size_t at = 2;
    while (at < size && FuzzApp::criticalBoxesShown() == criticalBefore) {
        const unsigned char length = data[at++];
        if (length == ReadError) {
            HidReplay::queueReadError();
            poll();
            continue;
        }
        const size_t count = std::min<size_t>(length <= ReportSize ? length : ReportSize, size - at);
        deliver(QByteArray(reinterpret_cast<const char *>(data + at), int(count)));
        at += count;
    }
    // What the input posted is delivered within it: libFuzzer's leak check counts
    // allocations per input.
    FuzzApp::settle();
    return 0;
}
