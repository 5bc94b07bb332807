// SPDX-License-Identifier: GPL-3.0-or-later

// GLib's headers use names that Qt defines as macros (signals, slots): umockdev comes first.
#include <umockdev.h>

#include "fakereaderbed.h"
#include "ptymasterlink.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Builds fake USB card readers and keyboards in a umockdev testbed, so that a program finds and
// opens them like real devices. Each device is described by text records for its sysfs and udev
// side, and backed by a pseudo-terminal. Link objects play the reader on the master end, while key
// events are written straight to a keyboard's master. Handlers on umockdev's worker thread answer
// the ioctls and reads a terminal cannot, sharing state with the bed through atomics. Adding goes
// in order: records, master descriptor, handlers, then a reader's link. Devices are addressed by
// the index that adding returned.
const char usbBus[] = "/devices/pci0000:00/0000:00:14.0/usb1";

// Vendor-defined reports with id 2: 63 bytes each way after the id, 64 in all.
const char reportDescriptorHex[] = "0600ff0901a10185020902150026ff00750895"
                                   "3f81020903953f9102c0";

// Both numbers go into the "dev" attributes of the records. The minor is the reader's index, so
// two readers of one kind do not share a device number.
constexpr int hidrawMajor = 247;
constexpr int acmMajor = 166;

// Runs on umockdev's worker thread: touches nothing but the client.
gboolean completeWithInt(UMockdevIoctlClient *client, int value)
{
    // A null result means the program's pointer could not be read, which is answered with EFAULT.
    // TRUE is returned on that path too, because the request has been completed and nobody else
    // may answer it.
    GError *failure = nullptr;
    UMockdevIoctlData *data =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof value, &failure);
    if (!data) {
        g_clear_error(&failure);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return TRUE;
    }
    // The value has to be in place before the completion, which lets the program's ioctl return.
    // The reference from the resolve is dropped last.
    std::memcpy(data->data, &value, sizeof value);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(data);
    return TRUE;
}

// Fetches the int the program's argument points to. On false the request is still open and *value
// is untouched, so the caller must complete the client itself.
bool readInt(UMockdevIoctlClient *client, int *value)
{
    GError *failure = nullptr;
    UMockdevIoctlData *data =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof *value, &failure);
    if (!data) {
        g_clear_error(&failure);
        return false;
    }
    std::memcpy(value, data->data, sizeof *value);
    g_object_unref(data);
    return true;
}

// Everything a fake node does not answer itself goes to the pseudo-terminal behind it.
gboolean passToPty(UMockdevIoctlClient *client)
{
    int error = 0;
    GError *failure = nullptr;
    // Two kinds of failure are kept apart: an error of the terminal itself comes back in result
    // and error and is handed on unchanged, while a GError means the call could not be carried out
    // and becomes EIO. Used for ioctls and reads alike.
    const int result = umockdev_ioctl_client_execute(client, &error, &failure);
    if (failure) {
        g_clear_error(&failure);
        umockdev_ioctl_client_complete(client, -1, EIO);
        return TRUE;
    }
    umockdev_ioctl_client_complete(client, result, error);
    return TRUE;
}

// hidapi checks a hidraw node by asking for its descriptor size.
gboolean handleHidrawIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer)
{
    // Two hex digits make one byte: the 58 digits of the string give a size of 29. Computing it
    // keeps the answer in step with the descriptor in the records.
    if (umockdev_ioctl_client_get_request(client) == HIDIOCGRDESCSIZE)
        return completeWithInt(client, int(std::strlen(reportDescriptorHex) / 2));
    return passToPty(client);
}

// A pseudo-terminal has no modem lines, which QSerialPort asks for; a CDC ACM port has them.
gboolean handleAcmIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer lines)
{
    // Points at the modemLines of the bed's node, handed over when the signal was connected. The
    // node must therefore outlive the handler's use.
    auto *modemLines = static_cast<std::atomic<int> *>(lines);
    int value = 0;
    switch (umockdev_ioctl_client_get_request(client)) {
    case TIOCMGET:
        return completeWithInt(client, modemLines->load());
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
        // The three changing requests carry a pointer to a mask, so it is read once for all of
        // them. readInt() leaves the request open on failure, hence the completion here.
        if (!readInt(client, &value)) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        // TIOCMSET replaces all lines, TIOCMBIS sets the given bits and TIOCMBIC clears them. With
        // 6 stored, clearing 4 leaves 2, and setting 4 gives 6 again. The atomic operations change
        // the value in one step.
        if (umockdev_ioctl_client_get_request(client) == TIOCMSET)
            modemLines->store(value);
        else if (umockdev_ioctl_client_get_request(client) == TIOCMBIS)
            modemLines->fetch_or(value);
        else
            modemLines->fetch_and(~value);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    default:
        return passToPty(client);
    }
}

// A vanished USB serial device fails every read with EIO; until then reads go to the PTY.
gboolean handleAcmRead(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer unplugged)
{
    // The flag is looked at when a read is handled, so unplug() sets it first and then writes a
    // byte to get a waiting read going.
    if (static_cast<std::atomic<bool> *>(unplugged)->load()) {
        umockdev_ioctl_client_complete(client, -1, EIO);
        return TRUE;
    }
    return passToPty(client);
}

// A keyboard's event node, as libevdev asks it: who it is, which events and keys it has, which
// keys are held, and the grab. Runs on umockdev's worker thread.
struct KeyboardState
{
    // Either 0 or 1, since a second grab is refused while one is held. The fields are atomic
    // because the bed's methods use them while the worker thread answers requests.
    std::atomic<int> grabsHeld{0};
    // Counts successful grabs and is not lowered by a release, so a test can tell that a grab
    // happened even after it has ended.
    std::atomic<int> grabsTaken{0};
    std::atomic<bool> refuseGrabs{false};
    std::atomic<bool> unplugged{false};
    // A key code, with 0 for no key held. Only the answer to EVIOCGKEY depends on it.
    std::atomic<int> heldKey{0};
};

// Answers with size bytes into a program buffer of room bytes. A longer answer is cut, a shorter
// one is padded with zeros, and the result is the number of bytes copied. The 22 bytes of the
// keyboard's name, ending zero included, give 22 for a buffer of 256 and 10 for a buffer of 10.
gboolean completeWithBytes(UMockdevIoctlClient *client, const void *bytes, size_t size, size_t room)
{
    GError *failure = nullptr;
    UMockdevIoctlData *data = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, room, &failure);
    if (!data) {
        g_clear_error(&failure);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return TRUE;
    }
    // Cleared first so that whatever the answer does not cover reads as zero, which in a bit map
    // means "not present".
    std::memset(data->data, 0, room);
    std::memcpy(data->data, bytes, std::min(size, room));
    umockdev_ioctl_client_complete(client, long(std::min(size, room)), 0);
    g_object_unref(data);
    return TRUE;
}

// Sets one bit in the layout of evdev's bit maps, lowest bit of each byte first. KEY_KPENTER is
// 96, so it lands in byte 12, bit 0. The array must already reach that byte, as it is not grown
// here.
void setBit(QByteArray &bits, int bit)
{
    bits[bit / 8] = char(bits.at(bit / 8) | (1 << (bit % 8)));
}

gboolean handleEvdevIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer state)
{
    auto *keyboard = static_cast<KeyboardState *>(state);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    // Evdev requests carry the size of the program's buffer in their own number. It limits each
    // answer sent through completeWithBytes().
    const size_t size = _IOC_SIZE(request);
    if (_IOC_TYPE(request) != 'E') {
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return TRUE;
    }
    // Comes before every evdev answer, so that an unplugged keyboard fails with ENODEV whatever it
    // is asked.
    if (keyboard->unplugged.load()) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }
    if (request == EVIOCGVERSION) {
        const int version = EV_VERSION;
        return completeWithBytes(client, &version, sizeof version, size);
    }
    if (request == EVIOCGID) {
        // The same ids stand in the hid device's name in addKeyboardOn(). Change both together, or
        // the node and its sysfs path will disagree.
        const input_id id{BUS_USB, 0x0483, 0xa26a, 0x0111};
        return completeWithBytes(client, &id, sizeof id, size);
    }
    if (request == EVIOCGREP) {
        // Delay before the first repeat and period between repeats, both in milliseconds. EV_REP
        // is among the event types reported below, which fits this answer.
        const unsigned int repeat[2] = {250, 33};
        return completeWithBytes(client, repeat, sizeof repeat, size);
    }
    if (request == EVIOCGRAB) {
        // The argument is the value itself, not a pointer to it.
        unsigned long grab = 0;
        std::memcpy(&grab, umockdev_ioctl_client_get_arg(client)->data, sizeof grab);
        // Only taking a grab can be refused, either on a test's wish or because one is already
        // held. EBUSY is also what the kernel gives when another client has the grab.
        if (grab && (keyboard->refuseGrabs.load() || keyboard->grabsHeld.load() > 0)) {
            umockdev_ioctl_client_complete(client, -1, EBUSY);
            return TRUE;
        }
        // A release with nothing held succeeds and leaves the count at 0, so the count cannot turn
        // negative.
        if (grab) {
            ++keyboard->grabsHeld;
            ++keyboard->grabsTaken;
        } else if (keyboard->grabsHeld.load() > 0) {
            --keyboard->grabsHeld;
        }
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    // Accepted but without effect: the events written by writeEvent() keep the time of day as
    // their stamp.
    if (request == EVIOCSCLOCKID) {
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    // The requests from here on have a variable length, so the whole number differs with the
    // buffer size. Only the command part is compared, against macros built with length 0.
    const unsigned nr = _IOC_NR(request);
    if (_IOC_DIR(request) == _IOC_READ) {
        if (nr == _IOC_NR(EVIOCGNAME(0))) {
            const char name[] = "Quillion USB HID RFID";
            return completeWithBytes(client, name, sizeof name, size);
        }
        if (nr == _IOC_NR(EVIOCGPHYS(0))) {
            const char phys[] = "usb-0000:00:14.0-1/input1";
            return completeWithBytes(client, phys, sizeof phys, size);
        }
        if (nr == _IOC_NR(EVIOCGUNIQ(0))) {
            // ENOENT is the kernel's answer for an input device without a unique string, as
            // opposed to a failing request.
            umockdev_ioctl_client_complete(client, -1, ENOENT);
            return TRUE;
        }
        if (nr == _IOC_NR(EVIOCGKEY(0))) {
            // KEY_MAX / 8 + 1 bytes hold a bit for each code from 0 to KEY_MAX: 767 / 8 + 1 makes
            // 96 bytes.
            QByteArray bits(KEY_MAX / 8 + 1, '\0');
            if (const int held = keyboard->heldKey.load())
                setBit(bits, held);
            return completeWithBytes(client, bits.constData(), size_t(bits.size()), size);
        }
        // Properties, LEDs, switches and sounds: the keyboard has none of them, so the whole
        // buffer is answered with zeros.
        if (nr == _IOC_NR(EVIOCGPROP(0)) || nr == _IOC_NR(EVIOCGLED(0)) || nr == _IOC_NR(EVIOCGSW(0)) ||
            nr == _IOC_NR(EVIOCGSND(0))) {
            const QByteArray none(int(size), '\0');
            return completeWithBytes(client, none.constData(), size_t(none.size()), size);
        }
        if (nr >= _IOC_NR(EVIOCGBIT(0, 0)) && nr < _IOC_NR(EVIOCGBIT(EV_MAX + 1, 0))) {
            // Each event type has a command number of its own, counted from that of type 0. Type 0
            // asks which event types exist, and the others ask for the codes of that type. The
            // number one above the base is thus EV_KEY, while a type not handled below gets an
            // empty map.
            const unsigned type = nr - _IOC_NR(EVIOCGBIT(0, 0));
            QByteArray bits(KEY_MAX / 8 + 1, '\0');
            if (type == 0) {
                for (int t : {EV_SYN, EV_KEY, EV_MSC, EV_REP})
                    setBit(bits, t);
            } else if (type == EV_KEY) {
                // The keys of a keyboard: Escape to the keypad's dot, and keypad Enter.
                for (int code = KEY_ESC; code <= KEY_KPDOT; ++code)
                    setBit(bits, code);
                setBit(bits, KEY_KPENTER);
            } else if (type == EV_MSC) {
                setBit(bits, MSC_SCAN);
            }
            return completeWithBytes(client, bits.constData(), size_t(bits.size()), size);
        }
    }
    // Reached by evdev requests the fake keyboard does not know. They are not passed to the
    // terminal, which could not answer them.
    umockdev_ioctl_client_complete(client, -1, EINVAL);
    return TRUE;
}

gboolean handleEvdevRead(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer state)
{
    // Same pattern as the ACM port's read, but with ENODEV, the error an input node gives once its
    // device is gone.
    if (static_cast<KeyboardState *>(state)->unplugged.load()) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }
    return passToPty(client);
}

// Four lower-case hex digits with leading zeros: 0x483 becomes "0483". Callers that need capitals
// convert the result themselves.
QByteArray hex4(quint16 value)
{
    return QByteArray::number(value, 16).rightJustified(4, '0');
}

// The USB device and its interface, the parents of either kind of node.
QByteArray usbRecords(const QByteArray &devicePath, const FakeReader &reader)
{
    // A record is a block of lines that starts with "P:" and ends with an empty line. The device
    // stands before its interface, so that the parent exists when the child is added.
    QByteArray records = "P: " + devicePath +
                         "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=" + hex4(reader.vendorId) +
                         "\nA: idProduct=" + hex4(reader.productId) + "\n";
    // A null string leaves the attribute out, as on a device without that string, while an empty
    // one is written as an empty attribute. The serial number is left out in both cases.
    if (!reader.manufacturer.isNull())
        records += "A: manufacturer=" + reader.manufacturer.toUtf8() + "\n";
    if (!reader.product.isNull())
        records += "A: product=" + reader.product.toUtf8() + "\n";
    if (!reader.serial.isEmpty())
        records += "A: serial=" + reader.serial.toUtf8() + "\n";
    // The last part of the path names the port, and the interface repeats it: ".../usb1/1-1" has
    // its interface at ".../usb1/1-1/1-1:1.0".
    const QByteArray port = devicePath.mid(devicePath.lastIndexOf('/') + 1);
    return records + "\nP: " + devicePath + "/" + port +
           ":1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceNumber=00\n\n";
}

// Bus, vendor, product and a running number in capitals, the bus being 0003 for USB. Ids 0x0483
// and 0xa26a with index 0 give "0003:0483:A26A.0001". Both the path and the "device" link use this
// name and have to agree.
QByteArray hidDeviceName(const FakeReader &reader, int index)
{
    return "0003:" + hex4(reader.vendorId).toUpper() + ":" + hex4(reader.productId).toUpper() + "." +
           QByteArray::number(index + 1, 16).rightJustified(4, '0').toUpper();
}

QByteArray hidDevicePath(const QByteArray &devicePath, const FakeReader &reader, int index)
{
    const QByteArray port = devicePath.mid(devicePath.lastIndexOf('/') + 1);
    return devicePath + "/" + port + ":1.0/" + hidDeviceName(reader, index);
}

// The sysfs path of the hidraw or tty node, as the records below place it.
QByteArray nodePath(const QByteArray &devicePath, const FakeReader &reader, int index, const QByteArray &node)
{
    if (reader.link == FakeReader::Hid)
        return hidDevicePath(devicePath, reader, index) + "/hidraw/" + node;
    const QByteArray port = devicePath.mid(devicePath.lastIndexOf('/') + 1);
    return devicePath + "/" + port + ":1.0/tty/" + node;
}

// hid device and hidraw node. hidapi takes ids and serial number from the hid device's properties
// (the kernel always sets HID_UNIQ, empty without a serial) and both strings from the USB device.
QByteArray hidRecords(const QByteArray &devicePath, const FakeReader &reader, int index, const QByteArray &node)
{
    const QByteArray vendor = hex4(reader.vendorId).toUpper();
    const QByteArray product = hex4(reader.productId).toUpper();
    const QByteArray hidName = hidDeviceName(reader, index);
    const QByteArray hid = hidDevicePath(devicePath, reader, index);
    // HID_ID pads the ids to eight digits. trimmed() removes the joining space when the
    // manufacturer or the product is missing. The hid record comes before its hidraw child.
    return "P: " + hid + "\nE: SUBSYSTEM=hid\nE: HID_ID=0003:0000" + vendor + ":0000" + product +
           "\nE: HID_NAME=" + (reader.manufacturer + QLatin1Char(' ') + reader.product).trimmed().toUtf8() +
           "\nE: HID_UNIQ=" + reader.serial.toUtf8() + "\nH: report_descriptor=" + reportDescriptorHex +
           "\n\nP: " + hid + "/hidraw/" + node + "\nN: " + node + "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + node +
           "\nA: dev=" + QByteArray::number(hidrawMajor) + ":" + QByteArray::number(index) +
           // hidapi finds the hid parent, and its report descriptor, through this link.
           "\nL: device=../../../" + hidName + "\n";
}

// udev's name for a USB string in ID_VENDOR and ID_MODEL.
QByteArray udevName(const QString &text)
{
    return text.toUtf8().replace(' ', '_');
}

// Qt's enumeration reads the udev properties of the tty node only, not sysfs attributes.
QByteArray ttyRecords(const QByteArray &devicePath, const FakeReader &reader, int index, const QByteArray &node)
{
    // The path comes from nodePath(), which addReader() also uses for nodeSysPath. Events sent
    // later therefore name the very device recorded here.
    QByteArray records = "P: " + nodePath(devicePath, reader, index, node) + "\nN: " + node +
                         "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + node + "\nE: MAJOR=" + QByteArray::number(acmMajor) +
                         "\nE: MINOR=" + QByteArray::number(index) + "\nE: ID_VENDOR_ID=" + hex4(reader.vendorId) +
                         "\nE: ID_MODEL_ID=" + hex4(reader.productId) + "\n";
    if (!reader.manufacturer.isNull())
        records += "E: ID_VENDOR=" + udevName(reader.manufacturer) + "\n";
    if (!reader.product.isNull())
        records += "E: ID_MODEL=" + udevName(reader.product) + "\n";
    if (!reader.serial.isEmpty())
        records += "E: ID_SERIAL_SHORT=" + reader.serial.toUtf8() + "\n";
    return records + "A: dev=" + QByteArray::number(acmMajor) + ":" + QByteArray::number(index) + "\n";
}

// QSerialPort locks ports in the real /var/lock, so every port name of every test process differs:
// the process id, then a running number.
QByteArray uniquePortName()
{
    // Two digits are kept for the running number: process 1234 gets ttyACM123400, then
    // ttyACM123401. After a hundred names the numbers start again.
    static int made = 0;
    return "ttyACM" + QByteArray::number(qint64(::getpid()) * 100 + made++ % 100);
}

} // namespace

// Held through a unique_ptr because the signal handlers keep the address of state. The address
// stays the same when the list of keyboards grows.
struct FakeReaderBed::Keyboard
{
    QString devicePath;
    int master = -1;
    UMockdevIoctlBase *handler = nullptr;
    KeyboardState state;
};

// Everything the bed keeps for one reader. The handlers hold pointers to modemLines and unplugged,
// so a node must not move in memory. Its unique_ptr sees to that.
struct FakeReaderBed::Node
{
    FakeReader reader;
    QString devicePath;
    QString location;
    // In the bed's /sys: the USB device and the hidraw or tty node.
    QByteArray usbSysPath;
    // Where uevent() sends its events. The path starts with "/sys", which the paths inside the
    // records do not have.
    QByteArray nodeSysPath;
    // Stays -1 until the testbed hands out the descriptor. The testbed owns it, so nothing here
    // closes it for good.
    int master = -1;
    UMockdevIoctlBase *handler = nullptr;
    // Read and changed on umockdev's worker thread.
    std::atomic<int> modemLines{0};
    std::atomic<bool> unplugged{false};
    // Null until addReader() has attached the handlers. The methods that ask the link for
    // something need a reader that was added successfully.
    std::unique_ptr<PtyMasterLink> link;
};

// Sets the link kind and the strings only. The ids and the firmware keep the defaults of
// FakeReader, and a test can change them before adding the reader.
FakeReader FakeReader::hid(const QString &serial)
{
    FakeReader reader;
    reader.link = Hid;
    reader.serial = serial;
    reader.manufacturer = QStringLiteral("Quillion");
    reader.product = QStringLiteral("USB HID RFID");
    return reader;
}

FakeReader FakeReader::cdc(const QString &serial)
{
    FakeReader reader;
    reader.link = Cdc;
    reader.serial = serial;
    reader.manufacturer = QStringLiteral("Quillion");
    reader.product = QStringLiteral("Vireo RFID reader");
    return reader;
}

FakeReaderBed::FakeReaderBed() : m_bed(umockdev_testbed_new()) {}

// A handler is null when adding the device stopped before that point, hence the checks. Readers'
// handlers are released only after the testbed, while the nodes they point into still exist.
FakeReaderBed::~FakeReaderBed()
{
    for (const std::unique_ptr<Keyboard> &keyboard : m_keyboards) {
        if (keyboard->handler)
            g_object_unref(keyboard->handler);
    }
    // The links stop watching the masters before the bed closes them with its directory.
    for (const std::unique_ptr<Node> &node : m_nodes)
        node->link.reset();
    g_object_unref(m_bed);
    for (const std::unique_ptr<Node> &node : m_nodes) {
        if (node->handler)
            g_object_unref(node->handler);
    }
}

bool FakeReaderBed::inMockEnvironment()
{
    // umockdev_in_mock_environment() answers false before any device node has been used.
    return qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("libumockdev-preload"));
}

// Returns the new reader's index, or -1 with the reason in m_error. The first HID reader gets
// index 0, USB port 1-1 and node hidraw0. No event is sent, so the reader looks as if it had been
// there from the start. For an arrival, use plug().
int FakeReaderBed::addReader(const FakeReader &reader)
{
    if (count() >= maxReaders) {
        m_error = QStringLiteral("a bed holds at most %1 readers").arg(maxReaders);
        return -1;
    }
    const int index = count();
    const QByteArray device = QByteArray(usbBus) + "/1-" + QByteArray::number(index + 1);
    const bool hid = reader.link == FakeReader::Hid;
    const QByteArray node = hid ? "hidraw" + QByteArray::number(index) : uniquePortName();
    if (!addRecords(usbRecords(device, reader) +
                    (hid ? hidRecords(device, reader, index, node) : ttyRecords(device, reader, index, node))))
        return -1;

    // The bed owns the node from here on, even when it cannot be completed.
    m_nodes.push_back(std::make_unique<Node>());
    Node &entry = *m_nodes.back();
    entry.reader = reader;
    entry.devicePath = QStringLiteral("/dev/") + QString::fromLatin1(node);
    // The name a program knows the reader by: the full path "/dev/hidraw0" for HID, the bare port
    // name without "/dev/" for a serial port.
    entry.location = hid ? entry.devicePath : QString::fromLatin1(node);
    entry.usbSysPath = "/sys" + device;
    entry.nodeSysPath = "/sys" + nodePath(device, reader, index, node);
    entry.master = umockdev_testbed_get_dev_fd(m_bed, entry.devicePath.toLatin1().constData());
    if (entry.master < 0) {
        m_error = QStringLiteral("no pseudo-terminal behind ") + entry.devicePath;
        return -1;
    }
    // The handlers go on before the link starts to serve the master, and they need devicePath and
    // reader to be filled in.
    if (!attachHandlers(entry))
        return -1;
    if (hid)
        entry.link = std::make_unique<HidMasterLink>(entry.master, reader.firmware, reader.serial, entry.devicePath);
    else
        entry.link = std::make_unique<AtMasterLink>(entry.master, reader.firmware, reader.serial);
    if (!entry.link->isOpen()) {
        m_error = entry.link->errorString();
        return -1;
    }
    // Lets a reader vanish by itself in the middle of a command, along the same path as a call
    // from a test. With the link as context, the connection ends when the link is destroyed.
    QObject::connect(entry.link.get(), &PtyMasterLink::vanished, entry.link.get(), [this, index] { unplug(index); });
    return index;
}

QString FakeReaderBed::location(int index) const
{
    return m_nodes.at(size_t(index))->location;
}

// Replaces placeholders by locations, so tests can write expected texts before the names are
// known: "{0}" becomes the location of reader 0. A number without a reader stays as it is.
QString FakeReaderBed::located(QString text) const
{
    for (int i = 0; i < count(); ++i)
        text.replace(QStringLiteral("{%1}").arg(i), location(i));
    return text;
}

QStringList FakeReaderBed::located(QStringList texts) const
{
    for (QString &text : texts)
        text = located(text);
    return texts;
}

// Each link kind keeps its model in a different place. hidLink() gives null for a serial reader,
// which leads on to cdcLink().
ReaderModel &FakeReaderBed::model(int index)
{
    if (HidMasterLink *link = hidLink(index))
        return link->reader().model();
    return cdcLink(index)->engine().model();
}

// Null if the reader has another kind of link or none at all. An index outside the list throws
// from at().
HidMasterLink *FakeReaderBed::hidLink(int index)
{
    return qobject_cast<HidMasterLink *>(m_nodes.at(size_t(index))->link.get());
}

AtMasterLink *FakeReaderBed::cdcLink(int index)
{
    return qobject_cast<AtMasterLink *>(m_nodes.at(size_t(index))->link.get());
}

int FakeReaderBed::commandCount(int index) const
{
    return m_nodes.at(size_t(index))->link->commandCount();
}

void FakeReaderBed::unplug(int index)
{
    Node &node = *m_nodes.at(size_t(index));
    // Only the first call does the work. remove() can thus follow an earlier unplug, or a link
    // that vanished on its own. The flag is set before the wake byte below, so the read it
    // triggers already fails.
    if (node.unplugged.exchange(true))
        return;
    // The link must leave the master alone before the descriptor is replaced or the wake byte is
    // written.
    node.link->stop();
    if (node.reader.link == FakeReader::Hid) {
        // Closing the master hangs the hidraw node up. /dev/null takes over the descriptor's number,
        // which the bed still owns and closes at the end.
        const int placeholder = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ::dup2(placeholder, node.master);
        ::close(placeholder);
        return;
    }
    // Reads now fail with EIO; one waiting byte makes the program read at once.
    const char wake = '\n';
    if (::write(node.master, &wake, 1) != 1)
        m_error = QStringLiteral("cannot wake the reader of ") + node.devicePath;
}

void FakeReaderBed::uevent(int index, const char *action)
{
    umockdev_testbed_uevent(m_bed, m_nodes.at(size_t(index))->nodeSysPath.constData(), action);
    // The event is in the monitors' sockets already; their notifiers fire now.
    QCoreApplication::processEvents();
}

// Adds the reader and announces it with "add" events, which addReader() alone does not send. A
// reader that could not be added is not announced.
int FakeReaderBed::plug(const FakeReader &reader)
{
    const int index = addReader(reader);
    if (index >= 0) {
        uevent(index, "add");
        uevent(index, "add");
    }
    return index;
}

void FakeReaderBed::remove(int index)
{
    // Silenced first: the bed takes the node, and with it the pseudo-terminal, away.
    unplug(index);
    // Sent while the device is still in the bed's /sys. Removing the USB device then takes its
    // interface and node along. The entry stays in m_nodes, so the other readers keep their
    // indexes.
    uevent(index, "remove");
    umockdev_testbed_remove_device(m_bed, m_nodes.at(size_t(index))->usbSysPath.constData());
}

void FakeReaderBed::unplugAtCommand(int index, int command)
{
    // Only tells the link which command it is. The unplugging itself comes through the vanished
    // signal connected in addReader().
    m_nodes.at(size_t(index))->link->vanishAtCommand(command);
}

// On false m_error holds umockdev's message. Callers add their entry to the list only after
// success, so refused records leave no entry behind.
bool FakeReaderBed::addRecords(const QByteArray &records)
{
    GError *failure = nullptr;
    if (umockdev_testbed_add_from_string(m_bed, records.constData(), &failure))
        return true;
    m_error = QString::fromUtf8(failure->message);
    g_clear_error(&failure);
    return false;
}

bool FakeReaderBed::attachHandlers(Node &node)
{
    // Belongs to the node at once, so the destructor releases it even when attaching fails.
    node.handler = umockdev_ioctl_base_new();
    if (node.reader.link == FakeReader::Hid) {
        g_signal_connect(node.handler, "handle-ioctl", G_CALLBACK(handleHidrawIoctl), nullptr);
    } else {
        // Only the serial port needs its reads handled, because its loss is shown by failing them.
        // A hidraw node is hung up through its master instead.
        g_signal_connect(node.handler, "handle-ioctl", G_CALLBACK(handleAcmIoctl), &node.modemLines);
        g_signal_connect(node.handler, "handle-read", G_CALLBACK(handleAcmRead), &node.unplugged);
    }
    GError *failure = nullptr;
    if (umockdev_testbed_attach_ioctl(m_bed, node.devicePath.toLatin1().constData(), node.handler, &failure))
        return true;
    m_error = QString::fromUtf8(failure->message);
    g_clear_error(&failure);
    return false;
}

namespace {

QByteArray otherVendorsUsbDevice(const QByteArray &usb)
{
    // Ends with an empty line, so that addKeyboardOn() can append the interface record directly.
    return "P: " + usb + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=046d\nA: idProduct=c31c\n\n";
}

} // namespace

// With an index of 0 or more, the keyboard becomes a second interface of that reader's USB device,
// which needs no new device record. A negative index makes a separate device.
int FakeReaderBed::addKeyboard(int index)
{
    if (index >= 0)
        return addKeyboardOn(m_nodes.at(size_t(index))->usbSysPath.mid(int(qstrlen("/sys"))), QByteArray());
    // Another vendor's keyboard, on a USB port of its own past the readers'.
    const QByteArray usb = QByteArray(usbBus) + "/1-" + QByteArray::number(maxReaders + 1 + int(m_keyboards.size()));
    return addKeyboardOn(usb, otherVendorsUsbDevice(usb));
}

int FakeReaderBed::addKeyboardBelow(int index)
{
    // "/sys" is cut off because records name devices without it.
    const QByteArray reader = m_nodes.at(size_t(index))->usbSysPath.mid(int(qstrlen("/sys")));
    // Named like a device on a hub's port: below reader ".../1-1" the first keyboard sits at
    // ".../1-1/1-1.1". The number counts all keyboards of the bed, so no name comes twice.
    const QByteArray usb =
        reader + "/" + reader.mid(reader.lastIndexOf('/') + 1) + "." + QByteArray::number(1 + int(m_keyboards.size()));
    return addKeyboardOn(usb, otherVendorsUsbDevice(usb));
}

int FakeReaderBed::addKeyboardOn(const QByteArray &usb, QByteArray records)
{
    const int number = int(m_keyboards.size());
    // Input devices count on from 20, out of the way of the readers' hid devices.
    const QByteArray input = "input" + QByteArray::number(20 + number);
    const QByteArray event = "event" + QByteArray::number(20 + number);
    const QByteArray port = usb.mid(usb.lastIndexOf('/') + 1);
    // Interface 1, since a reader's own node sits on interface 0 of the same device.
    const QByteArray interface = usb + "/" + port + ":1.1";
    const QByteArray device =
        interface + "/0003:0483:A26A." + QByteArray::number(0x100 + number, 16).toUpper() + "/input/" + input;
    const QByteArray keyboardProperties = "E: ID_INPUT=1\nE: ID_INPUT_KEY=1\nE: ID_INPUT_KEYBOARD=1\n";
    // The udev properties stand on both the input device and its event node, so a program finds
    // them on either. Event nodes have minors from 64 on, which makes event20 the device 13:84.
    records += "P: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceNumber=01\n\n" +
               "P: " + device + "\nE: SUBSYSTEM=input\n" + keyboardProperties + "\n" + "P: " + device + "/" + event +
               "\nN: input/" + event + "\nE: SUBSYSTEM=input\nE: DEVNAME=/dev/input/" + event + "\n" +
               keyboardProperties + "A: dev=13:" + QByteArray::number(84 + number) + "\n";
    if (!addRecords(records))
        return -1;
    // Stored before the remaining steps, as with the readers: a keyboard that fails below still
    // uses up its number and is cleaned up by the destructor.
    m_keyboards.push_back(std::make_unique<Keyboard>());
    Keyboard &keyboard = *m_keyboards.back();
    keyboard.devicePath = QStringLiteral("/dev/input/") + QString::fromLatin1(event);
    keyboard.master = umockdev_testbed_get_dev_fd(m_bed, keyboard.devicePath.toLatin1().constData());
    if (keyboard.master < 0) {
        m_error = QStringLiteral("no pseudo-terminal behind ") + keyboard.devicePath;
        return -1;
    }
    keyboard.handler = umockdev_ioctl_base_new();
    g_signal_connect(keyboard.handler, "handle-ioctl", G_CALLBACK(handleEvdevIoctl), &keyboard.state);
    g_signal_connect(keyboard.handler, "handle-read", G_CALLBACK(handleEvdevRead), &keyboard.state);
    GError *failure = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_bed, keyboard.devicePath.toLatin1().constData(), keyboard.handler, &failure)) {
        m_error = QString::fromUtf8(failure->message);
        g_clear_error(&failure);
        return -1;
    }
    return number;
}

QString FakeReaderBed::keyboardNode(int keyboard) const
{
    return m_keyboards.at(size_t(keyboard))->devicePath;
}

// Writes one event as the raw structure a program reads from an event node. False means that it
// was not written whole.
bool FakeReaderBed::writeEvent(int keyboard, int type, int code, int value)
{
    input_event event{};
    ::gettimeofday(&event.time, nullptr);
    event.type = quint16(type);
    event.code = quint16(code);
    event.value = value;
    return ::write(m_keyboards.at(size_t(keyboard))->master, &event, sizeof event) == ssize_t(sizeof event);
}

// Takes pairs of key code and value, 1 for press and 0 for release, and follows each with a
// SYN_REPORT. Pressing and releasing one key thus writes four events. Stops at the first failed
// write.
bool FakeReaderBed::type(int keyboard, const QList<QPair<int, int>> &keys)
{
    for (const auto &key : keys) {
        // Releasing the held key clears it before the event goes out, so a program that sees the
        // release and then asks for the key state gets a matching answer.
        if (key.second == 0 && m_keyboards.at(size_t(keyboard))->state.heldKey.load() == key.first)
            m_keyboards.at(size_t(keyboard))->state.heldKey.store(0);
        if (!writeEvent(keyboard, EV_KEY, key.first, key.second) || !writeEvent(keyboard, EV_SYN, SYN_REPORT, 0))
            return false;
    }
    return true;
}

// Tells the program that events were lost. libevdev then asks for the state again, and EVIOCGKEY
// answers with the key set by holdKey().
bool FakeReaderBed::dropEvents(int keyboard)
{
    return writeEvent(keyboard, EV_SYN, SYN_DROPPED, 0);
}

int FakeReaderBed::grabsHeld(int keyboard) const
{
    return m_keyboards.at(size_t(keyboard))->state.grabsHeld.load();
}

int FakeReaderBed::grabsTaken(int keyboard) const
{
    return m_keyboards.at(size_t(keyboard))->state.grabsTaken.load();
}

// Affects later attempts only: a grab already held stays, and releasing it still works.
void FakeReaderBed::refuseGrabs(int keyboard)
{
    m_keyboards.at(size_t(keyboard))->state.refuseGrabs.store(true);
}

// Changes only the key state a program can ask for and writes no event, like a key that was down
// before the node was opened. Code 0 means no key.
void FakeReaderBed::holdKey(int keyboard, int code)
{
    m_keyboards.at(size_t(keyboard))->state.heldKey.store(code);
}

void FakeReaderBed::unplugKeyboard(int keyboard)
{
    Keyboard &node = *m_keyboards.at(size_t(keyboard));
    // Has to come before the wake byte: the read it causes must find the flag set and fail with
    // ENODEV instead of fetching the byte.
    node.state.unplugged.store(true);
    // One waiting byte makes the program read, and find the node gone.
    const char wake = 0;
    if (::write(node.master, &wake, 1) != 1)
        m_error = QStringLiteral("cannot wake the keyboard ") + node.devicePath;
}
