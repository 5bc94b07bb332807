// GLib's headers use names that Qt defines as macros (signals, slots): umockdev comes first.
#include <umockdev.h>

#include "fakereaderbed.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <linux/hidraw.h>
#include <sys/ioctl.h>

namespace {

const char usbBus[] = "/devices/pci0000:00/0000:00:14.0/usb1";

// Vendor-defined reports with id 2: 63 bytes each way after the id, 64 in all.
const char reportDescriptorHex[] = "0600ff0901a10185020902150026ff00750895" "3f81020903953f9102c0";

constexpr int hidrawMajor = 247;
constexpr int acmMajor = 166;

// The USB device and its interface, shared by both kinds of reader.
QByteArray usbRecords(const QByteArray &devicePath, const QString &serial, const char *product)
{
    return "P: " + devicePath +
           "\n"
           "E: SUBSYSTEM=usb\n"
           "E: DEVTYPE=usb_device\n"
           "A: idVendor=0483\n"
           "A: idProduct=a26a\n"
           "A: manufacturer=Quillion\n"
           "A: product=" +
           product + "\nA: serial=" + serial.toUtf8() +
           "\n\n"
           "P: " +
           devicePath + "/" + devicePath.mid(devicePath.lastIndexOf('/') + 1) +
           ":1.0\n"
           "E: SUBSYSTEM=usb\n"
           "E: DEVTYPE=usb_interface\n"
           "A: bInterfaceNumber=00\n\n";
}

// Runs on umockdev's worker thread: touches nothing but the client.
gboolean completeWithInt(UMockdevIoctlClient *client, int value)
{
    GError *failure = nullptr;
    UMockdevIoctlData *data =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof value, &failure);
    if (!data) {
        g_clear_error(&failure);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return TRUE;
    }
    std::memcpy(data->data, &value, sizeof value);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(data);
    return TRUE;
}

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
    if (umockdev_ioctl_client_get_request(client) == HIDIOCGRDESCSIZE)
        return completeWithInt(client, int(std::strlen(reportDescriptorHex) / 2));
    return passToPty(client);
}

// A pseudo-terminal has no modem lines, which QSerialPort asks for; a CDC ACM port has them.
gboolean handleAcmIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer lines)
{
    auto *modemLines = static_cast<std::atomic<int> *>(lines);
    int value = 0;
    switch (umockdev_ioctl_client_get_request(client)) {
    case TIOCMGET:
        return completeWithInt(client, modemLines->load());
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
        if (!readInt(client, &value)) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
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

} // namespace

FakeReaderBed::FakeReaderBed() : m_bed(umockdev_testbed_new()) {}

FakeReaderBed::~FakeReaderBed()
{
    // Unreferencing the bed closes the masters and removes its directory.
    if (m_hidIoctl)
        g_object_unref(m_hidIoctl);
    if (m_cdcIoctl)
        g_object_unref(m_cdcIoctl);
    g_object_unref(m_bed);
}

bool FakeReaderBed::inMockEnvironment()
{
    // umockdev_in_mock_environment() answers false before any device node has been used.
    return qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("libumockdev-preload"));
}

bool FakeReaderBed::addHidReader(const QString &serial, int index)
{
    const QByteArray device = QByteArray(usbBus) + "/1-1";
    const QByteArray hid = device + "/1-1:1.0/0003:0483:A26A.0001";
    const QByteArray node = "hidraw" + QByteArray::number(index);
    const QByteArray hidraw = hid + "/hidraw/" + node;
    const QByteArray records = usbRecords(device, serial, "USB HID RFID") + "P: " + hid +
                               "\n"
                               "E: SUBSYSTEM=hid\n"
                               "E: HID_ID=0003:00000483:0000A26A\n"
                               "E: HID_NAME=Quillion USB HID RFID\n"
                               "E: HID_UNIQ=" +
                               serial.toUtf8() +
                               "\n"
                               "H: report_descriptor=" +
                               reportDescriptorHex +
                               "\n\n"
                               "P: " +
                               hidraw + "\nN: " + node + "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + node +
                               "\nA: dev=" + QByteArray::number(hidrawMajor) + ":" + QByteArray::number(index) +
                               "\n"
                               // hidapi finds the hid parent, and its report descriptor, through this link.
                               "L: device=../../../0003:0483:A26A.0001\n";
    if (!addRecords(records))
        return false;
    m_hidNode = QStringLiteral("/dev/") + QString::fromLatin1(node);
    m_hidMaster = umockdev_testbed_get_dev_fd(m_bed, m_hidNode.toLatin1().constData());
    if (m_hidMaster < 0) {
        m_error = QStringLiteral("no pseudo-terminal behind ") + m_hidNode;
        return false;
    }
    m_hidIoctl = umockdev_ioctl_base_new();
    g_signal_connect(m_hidIoctl, "handle-ioctl", G_CALLBACK(handleHidrawIoctl), nullptr);
    return attachIoctl(m_hidNode, m_hidIoctl);
}

bool FakeReaderBed::addCdcReader(const QString &serial, int index)
{
    const QByteArray device = QByteArray(usbBus) + "/1-2";
    const QByteArray node = "ttyACM" + QByteArray::number(index);
    // Qt's enumeration reads the udev properties of the tty node only, not sysfs attributes.
    const QByteArray records = usbRecords(device, serial, "Vireo RFID reader") + "P: " + device +
                               "/1-2:1.0/tty/" + node + "\nN: " + node +
                               "\n"
                               "E: SUBSYSTEM=tty\n"
                               "E: DEVNAME=/dev/" +
                               node + "\nE: MAJOR=" + QByteArray::number(acmMajor) +
                               "\nE: MINOR=" + QByteArray::number(index) +
                               "\n"
                               "E: ID_VENDOR_ID=0483\n"
                               "E: ID_MODEL_ID=a26a\n"
                               "E: ID_VENDOR=Quillion\n"
                               "E: ID_MODEL=Vireo_RFID_reader\n"
                               "E: ID_SERIAL_SHORT=" +
                               serial.toUtf8() + "\nA: dev=" + QByteArray::number(acmMajor) + ":" +
                               QByteArray::number(index) + "\n";
    if (!addRecords(records))
        return false;
    m_cdcPort = QString::fromLatin1(node);
    const QString path = QStringLiteral("/dev/") + m_cdcPort;
    m_cdcMaster = umockdev_testbed_get_dev_fd(m_bed, path.toLatin1().constData());
    if (m_cdcMaster < 0) {
        m_error = QStringLiteral("no pseudo-terminal behind ") + path;
        return false;
    }
    m_cdcIoctl = umockdev_ioctl_base_new();
    g_signal_connect(m_cdcIoctl, "handle-ioctl", G_CALLBACK(handleAcmIoctl), &m_modemLines);
    return attachIoctl(path, m_cdcIoctl);
}

bool FakeReaderBed::addRecords(const QByteArray &records)
{
    GError *failure = nullptr;
    if (umockdev_testbed_add_from_string(m_bed, records.constData(), &failure))
        return true;
    m_error = QString::fromUtf8(failure->message);
    g_clear_error(&failure);
    return false;
}

bool FakeReaderBed::attachIoctl(const QString &node, _UMockdevIoctlBase *handler)
{
    GError *failure = nullptr;
    if (umockdev_testbed_attach_ioctl(m_bed, node.toLatin1().constData(), handler, &failure))
        return true;
    m_error = QString::fromUtf8(failure->message);
    g_clear_error(&failure);
    return false;
}
