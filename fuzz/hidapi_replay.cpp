// SPDX-License-Identifier: GPL-3.0-or-later

#include "hidapi_replay.h"

#include <hidapi.h>

#include <QList>

#include <algorithm>
#include <cstring>

// Replays a scripted reader behind the hidapi calls, with no real device involved. Queued reports
// and read errors form one first-in, first-out list, and each read takes one entry from its front.
// A write can add to the end of that list through the responder, so an answer comes after whatever
// was already waiting. The queue, the write count and the responder are global and outlive a
// close, so a target clears them between inputs.
struct hid_device_
{
    int nonblocking = 0;
};

namespace {

struct Reply
{
    // Negative makes the read fail; otherwise it is the byte count, which is 0 for an empty
    // report.
    int result;
    QByteArray bytes;
};

QList<Reply> replies;
int writeCount = 0;
std::function<QByteArray(const QByteArray &)> respond;
hid_device_ theReader;
// The window opens only a node the listing shows with the reader's identity and serial number.
char readerPath[] = "/dev/hidraw-fuzz";
wchar_t readerSerial[] = L"FUZZ01";
wchar_t readerManufacturer[] = L"Quillion";
wchar_t readerProduct[] = L"USB HID RFID";

hid_device_info makeReaderRecord()
{
    hid_device_info record{};
    record.path = readerPath;
    record.vendor_id = 0x0483;
    record.product_id = 0xA26A;
    record.serial_number = readerSerial;
    record.manufacturer_string = readerManufacturer;
    record.product_string = readerProduct;
    record.bus_type = HID_API_BUS_USB;
    return record;
}

hid_device_info readerRecord = makeReaderRecord();
const wchar_t *const noError = L"Success";

} // namespace

void HidReplay::queueReport(const QByteArray &report)
{
    // A 70-byte report is cut to its first 64 bytes.
    const QByteArray bytes = report.left(64);
    replies.append({int(bytes.size()), bytes});
}

void HidReplay::queueReadError()
{
    replies.append({-1, QByteArray()});
}

void HidReplay::clear()
{
    // The responder stays installed; only setResponder(nullptr) removes it.
    replies.clear();
    writeCount = 0;
}

int HidReplay::writes()
{
    return writeCount;
}

void HidReplay::setResponder(std::function<QByteArray(const QByteArray &)> responder)
{
    respond = std::move(responder);
}

extern "C" {

int HID_API_EXPORT hid_init(void)
{
    return 0;
}

int HID_API_EXPORT hid_exit(void)
{
    return 0;
}

struct hid_device_info HID_API_EXPORT *hid_enumerate(unsigned short, unsigned short)
{
    // The record is static and its next pointer is null, so the list ends after one entry and
    // freeing it has nothing to do.
    return &readerRecord;
}

void HID_API_EXPORT hid_free_enumeration(struct hid_device_info *) {}

hid_device HID_API_EXPORT *hid_open(unsigned short, unsigned short, const wchar_t *)
{
    return &theReader;
}

hid_device HID_API_EXPORT *hid_open_path(const char *)
{
    return &theReader;
}

void HID_API_EXPORT hid_close(hid_device *) {}

int HID_API_EXPORT hid_set_nonblocking(hid_device *device, int nonblock)
{
    device->nonblocking = nonblock;
    return 0;
}

int HID_API_EXPORT hid_write(hid_device *, const unsigned char *data, size_t length)
{
    ++writeCount;
    if (respond) {
        // The answer is queued before the write returns, so the next read can already find it.
        const QByteArray answer = respond(QByteArray(reinterpret_cast<const char *>(data), int(length)));
        if (!answer.isEmpty())
            HidReplay::queueReport(answer);
    }
    return int(length);
}

int HID_API_EXPORT hid_read(hid_device *, unsigned char *data, size_t length)
{
    if (replies.isEmpty())
        return 0;
    // The entry is gone even if the caller's buffer is shorter: reading 64 queued bytes with a
    // length of 10 drops the other 54.
    const Reply reply = replies.takeFirst();
    if (reply.result < 0)
        return -1;
    const int count = std::min<int>(reply.bytes.size(), int(length));
    std::memcpy(data, reply.bytes.constData(), size_t(count));
    return count;
}

int HID_API_EXPORT hid_read_timeout(hid_device *device, unsigned char *data, size_t length, int)
{
    // The timeout is ignored: an empty queue gives 0 at once, so no run waits on the clock.
    return hid_read(device, data, length);
}

const wchar_t HID_API_EXPORT *hid_error(hid_device *)
{
    return noError;
}

} // extern "C"
