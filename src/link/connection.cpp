// SPDX-License-Identifier: GPL-3.0-or-later

#include "cdcatsession.h"
#include "devicepermission.h"
#include "discovery.h"
#include "hidsession.h"
#include "painthold.h"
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

namespace {
// Display names are "<serial> (<tag> @ <location>)"; the serial text may itself contain blanks.
const char displayNamePattern[] = "(.*)\\s+\\((HID|CDC-AT) \\@ (.*)\\)";

constexpr qint32 serialBaudRate = 115200;
constexpr int hidPollPeriodMs = 50;

// True while discovery would list the reader with this serial number at the node `location`. The node
// is what gets opened: opening by serial number would take the first device with that number, a
// foreign one on the same USB ids included. The check keeps a node renumbered onto another device
// since the list was made from being opened in the reader's place.
bool readerListedAt(const QString &location, const QString &serial)
{
    bool listed = false;
    hid_device_info *records = hid_enumerate(ReaderIds::vendorId, ReaderIds::productId);
    for (const hid_device_info *record = records; record && !listed; record = record->next) {
        listed = record->path && QString::fromLocal8Bit(record->path) == location && record->serial_number &&
                 QString::fromWCharArray(record->serial_number) == serial && isReaderRecord(*record);
    }
    hid_free_enumeration(records);
    return listed;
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
        if (readerListedAt(grammar.cap(3), serial))
            node = grammar.cap(3);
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
    hidSession->close();
    hidLock.release();
    busyNode.clear();

    QRegExp grammar(QString::fromLatin1(displayNamePattern));
    if (!grammar.exactMatch(displayName))
        return false;
    const QString serial = grammar.cap(1);
    const QString tag = grammar.cap(2);
    const QString location = grammar.cap(3);

    if (tag == QLatin1String(ReaderIds::hidTag)) {
        // The listing is checked by serial number, so a reader without one is not opened.
        if (serial.isEmpty() || serial == QLatin1String(ReaderIds::noSerial))
            return false;
        if (!readerListedAt(location, serial))
            return false;
        QString why;
        if (hidLock.acquire(location, &why) == NodeLock::Busy) {
            busyNode = location;
            return false;
        }
        hid_device *device = hid_open_path(QFile::encodeName(location).constData());
        if (!device) {
            hidLock.release();
            return false;
        }
        // The poll must never stall the GUI thread: hid_read returns 0 at once when no report waits.
        hid_set_nonblocking(device, 1);
        hidSession->attach(device, location.toLocal8Bit());
        transport = Hid;
        // Interval 0 is the query on this link: the reader cannot be given it.
        ui->intervalSpin->setMinimum(1);
        pollTimerId = startTimer(hidPollPeriodMs, Qt::CoarseTimer);
        holdPaintsAfterFirstPaint(ui->centralWidget);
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
        holdPaintsAfterFirstPaint(ui->centralWidget);
        on_actionRead_triggered();
        return true;
    }

    return false;
}

// Gives up a failed link before the failure is shown: no more input, no time-out, and
// nothing still buffered is interpreted.
void VireoConfig::dropLink()
{
    releasePaints(ui->centralWidget);
    // The session closes the port quietly: the failure is being reported already.
    if (cdcSession)
        cdcSession->close();
    hidSession->close();
    hidLock.release();
}

void VireoConfig::uart_error(QSerialPort::SerialPortError error)
{
    // Only these mean the reader is gone; the rest (timeouts, closing a closed port, ...) leave the link alone.
    if (error != QSerialPort::WriteError && error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    if (cdcSession)
        cdcSession->close();
    releasePaints(ui->centralWidget);
    QMessageBox::critical(this, tr("Vireo Config"), tr("The device has been disconnected"));
    QCoreApplication::quit();
}
