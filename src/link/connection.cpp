#include "cdcatsession.h"
#include "devicepermission.h"
#include "readerids.h"
#include "ui_vireoconfig.h"
#include "vireoconfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QRegExp>

#include <hidapi.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {
// Display names are "<serial> (<tag> @ <location>)"; the serial text may itself contain blanks.
const char displayNamePattern[] = "(.*)\\s+\\((HID|CDC-AT) \\@ (.*)\\)";

constexpr qint32 serialBaudRate = 115200;
constexpr int hidPollPeriodMs = 50;

// The node hid_open takes for this serial number: the first listed reader that has it.
QString hidNode(const QString &serial)
{
    QString node;
    const std::wstring wideSerial = serial.toStdWString();
    hid_device_info *records = hid_enumerate(ReaderIds::vendorId, ReaderIds::productId);
    for (const hid_device_info *record = records; record; record = record->next) {
        if (record->serial_number && record->path && wideSerial == record->serial_number) {
            node = QString::fromLocal8Bit(record->path);
            break;
        }
    }
    hid_free_enumeration(records);
    return node;
}

// The serial-port module takes a name without a directory as a node under /dev.
QString serialNode(const QString &portName)
{
    return portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
}
} // namespace

QString deniedDeviceNode(const QString &displayName)
{
    QRegExp grammar(QString::fromLatin1(displayNamePattern));
    if (!grammar.exactMatch(displayName))
        return QString();
    const QString serial = grammar.cap(1);
    QString node;
    if (grammar.cap(2) == QLatin1String(ReaderIds::hidTag)) {
        if (serial.isEmpty() || serial == QLatin1String(ReaderIds::noSerial))
            return QString();
        node = hidNode(serial);
    } else {
        node = serialNode(grammar.cap(3));
    }
    if (node.isEmpty())
        return QString();
    // Only EACCES is a question of permission; a busy or missing node is not reported.
    const bool denied = ::access(QFile::encodeName(node).constData(), R_OK | W_OK) != 0 && errno == EACCES;
    return denied ? node : QString();
}

bool VireoConfig::connectDevice(const QString &displayName)
{
    if (hidDevice) {
        hid_close(hidDevice);
        hidDevice = nullptr;
    }

    QRegExp grammar(QString::fromLatin1(displayNamePattern));
    if (!grammar.exactMatch(displayName))
        return false;
    const QString serial = grammar.cap(1);
    const QString tag = grammar.cap(2);
    const QString location = grammar.cap(3);

    if (tag == QLatin1String(ReaderIds::hidTag)) {
        // hidraw nodes are renumbered on re-plugging, so the reader is found again by its serial number;
        // one without a serial number cannot be told apart and is not opened.
        if (serial.isEmpty() || serial == QLatin1String(ReaderIds::noSerial))
            return false;
        const std::wstring wideSerial = serial.toStdWString();
        hidDevice = hid_open(ReaderIds::vendorId, ReaderIds::productId, wideSerial.c_str());
        if (!hidDevice)
            return false;
        // The poll must never stall the GUI thread: hid_read returns 0 at once when no report waits.
        hid_set_nonblocking(hidDevice, 1);
        transport = Hid;
        // Interval 0 is the query on this link: the reader cannot be given it.
        ui->intervalSpin->setMinimum(1);
        pollTimerId = startTimer(hidPollPeriodMs, Qt::CoarseTimer);
        on_actionRead_triggered();
        return true;
    }

    if (tag == QLatin1String(ReaderIds::cdcTag)) {
        // Reconfiguring and opening may raise errors that are no disconnection; keep them from uart_error.
        uart.blockSignals(true);
        uart.close();
        uart.setBaudRate(serialBaudRate);
        uart.setPortName(location);
        if (!uart.open(QIODevice::ReadWrite)) {
            uart.blockSignals(false);
            return false;
        }
        startCdcSession();
        transport = CdcAt;
        uart.blockSignals(false);
        on_actionRead_triggered();
        return true;
    }

    return false;
}

// Gives up a failed link before the failure is shown: no more input, no time-out, and
// nothing still buffered is interpreted.
void VireoConfig::dropLink()
{
    // The session closes the port quietly: the failure is being reported already.
    if (cdcSession)
        cdcSession->close();
    if (hidDevice) {
        hid_close(hidDevice);
        hidDevice = nullptr;
    }
}

void VireoConfig::uart_error(QSerialPort::SerialPortError error)
{
    // Only these mean the reader is gone; the rest (timeouts, closing a closed port, ...) leave the link alone.
    if (error != QSerialPort::WriteError && error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    if (cdcSession)
        cdcSession->close();
    QMessageBox::critical(this, tr("Vireo Config"), tr("The device has been disconnected"));
    QCoreApplication::quit();
}
