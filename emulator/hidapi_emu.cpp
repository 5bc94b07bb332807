// SPDX-License-Identifier: GPL-3.0-or-later

// The hidapi C API, served by the emulated readers of HidEmu instead of hidraw devices.
// Reads never block (there is nothing to wait for in one thread), so hid_read_timeout and
// a blocking hid_read return 0 at once when no answer is due.
#include "hidemuregistry.h"

#include <QPointer>

#include <hidapi.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

// An open handle on an emulated reader. hid_enumerate() lists the registry's records, the two open
// functions turn a record's reader into such a handle, and reads and writes pass through it to the
// reader until hid_close() deletes it. The calls share the registry, whose counters note what the
// program did, and one last error text.
struct hid_device_
{
    // Becomes null by itself when the reader is destroyed, so a handle can outlive its reader; the
    // calls check it before use.
    QPointer<HidReader> reader;
    int nonblocking = 0;
    // Made by hid_get_device_info() on first use, owned by the handle and freed in hid_close().
    hid_device_info *info = nullptr;
};

namespace {

const wchar_t *const NoError = L"Success";
const wchar_t *const NoDevice = L"hidapi stand-in: no such device";
const wchar_t *const Unsupported = L"hidapi stand-in: not supported";
// One text for all devices. It points to literals, so nobody frees it, and only a successful open
// sets it back to NoError.
const wchar_t *lastError = NoError;

// A null string stays a null pointer, while an empty one becomes an allocated empty text. The
// result must be released with std::free().
wchar_t *wideCopy(const QString &text)
{
    if (text.isNull())
        return nullptr;
    const std::wstring wide = text.toStdWString();
    // One element more than the text, zeroed by calloc, is the terminator: "ABC123" takes seven.
    auto *copy = static_cast<wchar_t *>(std::calloc(wide.size() + 1, sizeof(wchar_t)));
    std::wmemcpy(copy, wide.c_str(), wide.size());
    return copy;
}

// Everything here comes from the malloc family because hid_free_enumeration() releases it with
// std::free(). The zeroed struct leaves next null, which ends a list.
hid_device_info *makeInfo(const HidEmuRecord &record)
{
    auto *info = static_cast<hid_device_info *>(std::calloc(1, sizeof(hid_device_info)));
    // strdup is needed because the converted path is a temporary that is gone after this
    // statement.
    info->path = record.path.isNull() ? nullptr : strdup(record.path.toLocal8Bit().constData());
    info->vendor_id = record.vendorId;
    info->product_id = record.productId;
    info->serial_number = wideCopy(record.serial);
    info->release_number = 0x0100;
    info->manufacturer_string = wideCopy(record.manufacturer);
    info->product_string = wideCopy(record.product);
    info->usage_page = 0xFF00;
    info->usage = 1;
    info->interface_number = 0;
    info->bus_type = HID_API_BUS_USB;
    return info;
}

// The result points into the registry's list, so use it before the records change. A null reader
// would match a record without one; the overload for handles rules that out.
const HidEmuRecord *recordOf(const HidReader *reader)
{
    for (const HidEmuRecord &record : qAsConst(HidEmuRegistry::instance().m_records)) {
        if (record.reader == reader)
            return &record;
    }
    return nullptr;
}

hid_device *openReader(HidReader *reader)
{
    HidEmuRegistry &registry = HidEmuRegistry::instance();
    if (!reader) {
        // Both ways of opening end here, so a failure is counted once whether by ids or by path.
        ++registry.m_calls.failedOpens;
        lastError = NoDevice;
        return nullptr;
    }
    auto *device = new hid_device_;
    device->reader = reader;
    // Paired with sessionClosed() in hid_close().
    reader->sessionOpened();
    lastError = NoError;
    return device;
}

int copyString(const QString &text, wchar_t *target, size_t maxlen)
{
    // A zero length must be refused before maxlen - 1 is computed, as it would wrap around to a
    // huge size.
    if (!target || maxlen == 0)
        return -1;
    const std::wstring wide = text.toStdWString();
    // maxlen counts wide characters including the terminator: with 4, "ABC123" is cut to "ABC" and
    // the call still returns 0.
    const size_t n = std::min(wide.size(), maxlen - 1);
    std::wmemcpy(target, wide.c_str(), n);
    target[n] = L'\0';
    return 0;
}

const HidEmuRecord *recordOf(hid_device *device)
{
    return device && device->reader ? recordOf(device->reader.data()) : nullptr;
}

} // namespace

extern "C" {

int HID_API_EXPORT hid_init(void)
{
    HidEmuRegistry &registry = HidEmuRegistry::instance();
    // Enumerating and opening do this too, so a program that never calls hid_init() also gets
    // there.
    registry.ensureConfigured();
    ++registry.m_calls.inits;
    return 0;
}

int HID_API_EXPORT hid_exit(void)
{
    ++HidEmuRegistry::instance().m_calls.exits;
    return 0;
}

struct hid_device_info HID_API_EXPORT *hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    HidEmuRegistry &registry = HidEmuRegistry::instance();
    registry.ensureConfigured();
    ++registry.m_calls.enumerations;
    hid_device_info *first = nullptr;
    // tail points to the link to fill next, which keeps the records' order without a special case
    // for the first. With no match the result stays null.
    hid_device_info **tail = &first;
    for (const HidEmuRecord &record : qAsConst(registry.m_records)) {
        // An id of 0 matches any device.
        if ((vendor_id && vendor_id != record.vendorId) || (product_id && product_id != record.productId))
            continue;
        *tail = makeInfo(record);
        tail = &(*tail)->next;
    }
    return first;
}

void HID_API_EXPORT hid_free_enumeration(struct hid_device_info *devs)
{
    if (devs)
        ++HidEmuRegistry::instance().m_calls.freedEnumerations;
    while (devs) {
        // Read before the entry is freed, since devs is invalid afterwards.
        hid_device_info *next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

HID_API_EXPORT hid_device *hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t *serial_number)
{
    HidEmuRegistry &registry = HidEmuRegistry::instance();
    registry.ensureConfigured();
    ++registry.m_calls.opens;
    const QString serial = serial_number ? QString::fromWCharArray(serial_number) : QString();
    // Noted before the search, so it is there even if the open fails. The path below is noted only
    // when a reader is found, otherwise the earlier one remains.
    registry.m_calls.lastOpenedSerial = serial;
    // Like hidapi, take the first listed device with these ids and serial number, whatever its strings:
    // a record without a reader behind it cannot be talked to, so the open fails. Without a serial
    // number any reader will do.
    HidReader *found = nullptr;
    for (const HidEmuRecord &record : qAsConst(registry.m_records)) {
        if ((vendor_id && vendor_id != record.vendorId) || (product_id && product_id != record.productId))
            continue;
        if (serial_number ? record.serial == serial : record.reader != nullptr) {
            found = record.reader;
            break;
        }
    }
    if (found)
        registry.m_calls.lastOpenedPath = found->path();
    return openReader(found);
}

HID_API_EXPORT hid_device *hid_open_path(const char *path)
{
    HidEmuRegistry &registry = HidEmuRegistry::instance();
    registry.ensureConfigured();
    ++registry.m_calls.opens;
    const QString location = QString::fromLocal8Bit(path ? path : "");
    // Here the path asked for is noted even if no reader is there.
    registry.m_calls.lastOpenedPath = location;
    return openReader(registry.readerAt(location));
}

int HID_API_EXPORT hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    // Counted before the checks, so refused writes are included.
    ++HidEmuRegistry::instance().m_calls.writes;
    if (!dev || !dev->reader || !data) {
        lastError = NoDevice;
        return -1;
    }
    return dev->reader->write(data, length);
}

int HID_API_EXPORT hid_read_timeout(hid_device *dev, unsigned char *data, size_t length, int)
{
    ++HidEmuRegistry::instance().m_calls.reads;
    if (!dev || !dev->reader || !data) {
        lastError = NoDevice;
        return -1;
    }
    return dev->reader->read(data, length);
}

int HID_API_EXPORT hid_read(hid_device *dev, unsigned char *data, size_t length)
{
    // Goes through hid_read_timeout(), so either kind of read raises the same counter once. The
    // timeout passed follows hidapi's convention, -1 for blocking, but has no effect here.
    return hid_read_timeout(dev, data, length, dev && dev->nonblocking ? 0 : -1);
}

int HID_API_EXPORT hid_set_nonblocking(hid_device *dev, int nonblock)
{
    HidEmuRegistry &registry = HidEmuRegistry::instance();
    ++registry.m_calls.nonblockingCalls;
    // Noted even for a null handle, which then fails.
    registry.m_calls.lastNonblocking = nonblock;
    if (!dev)
        return -1;
    dev->nonblocking = nonblock;
    return 0;
}

int HID_API_EXPORT hid_send_feature_report(hid_device *, const unsigned char *, size_t)
{
    lastError = Unsupported;
    return -1;
}

int HID_API_EXPORT hid_get_feature_report(hid_device *, unsigned char *, size_t)
{
    lastError = Unsupported;
    return -1;
}

int HID_API_EXPORT hid_get_input_report(hid_device *, unsigned char *, size_t)
{
    lastError = Unsupported;
    return -1;
}

void HID_API_EXPORT hid_close(hid_device *dev)
{
    if (!dev)
        return;
    ++HidEmuRegistry::instance().m_calls.closes;
    // The reader may have been destroyed while the handle was open; the handle itself is still
    // released.
    if (dev->reader)
        dev->reader->sessionClosed();
    hid_free_enumeration(dev->info);
    delete dev;
}

int HID_API_EXPORT_CALL hid_get_manufacturer_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    // Looked up anew in each call, so the text is the record's current one; without a handle,
    // reader or record the result is -1.
    const HidEmuRecord *record = recordOf(dev);
    return record ? copyString(record->manufacturer, string, maxlen) : -1;
}

int HID_API_EXPORT_CALL hid_get_product_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    const HidEmuRecord *record = recordOf(dev);
    return record ? copyString(record->product, string, maxlen) : -1;
}

int HID_API_EXPORT_CALL hid_get_serial_number_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    const HidEmuRecord *record = recordOf(dev);
    return record ? copyString(record->serial, string, maxlen) : -1;
}

int HID_API_EXPORT_CALL hid_get_indexed_string(hid_device *, int, wchar_t *, size_t)
{
    lastError = Unsupported;
    return -1;
}

struct hid_device_info HID_API_EXPORT *hid_get_device_info(hid_device *dev)
{
    const HidEmuRecord *record = recordOf(dev);
    if (!record)
        return nullptr;
    // Built once and kept, so repeated calls return the same pointer. It stays valid until
    // hid_close(), and the caller must not free it. Later changes to the record do not show in it.
    if (!dev->info)
        dev->info = makeInfo(*record);
    return dev->info;
}

HID_API_EXPORT const wchar_t *hid_error(hid_device *)
{
    return lastError;
}

HID_API_EXPORT const struct hid_api_version *hid_version(void)
{
    // Static, so the returned pointer stays valid. The numbers are those of the hidapi header this
    // was built with.
    static const hid_api_version version{HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR, HID_API_VERSION_PATCH};
    return &version;
}

HID_API_EXPORT const char *hid_version_str(void)
{
    return HID_API_VERSION_STR;
}

} // extern "C"
