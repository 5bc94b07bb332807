// SPDX-License-Identifier: GPL-3.0-or-later

#include "cdcatsession.h"
#include "devicepermission.h"
#include "discovery.h"
#include "hidsession.h"
#include "painthold.h"
#include "readeropen.h"
#include "ui_vireoconfig.h"
#include "vireoconfig.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {
constexpr int hidPollPeriodMs = 50;
} // namespace

QString deniedDeviceNode(const QString &displayName)
{
    ReaderEntry entry;
    if (!parseDisplayName(displayName, &entry))
        return QString();
    QString node;
    if (entry.link == Link::Hid) {
        if (entry.serial.isEmpty() || !ReaderOpen::hidListedAt(entry.node, entry.serial))
            return QString();
        node = entry.node;
    } else {
        node = ReaderOpen::nodePath(entry.node);
    }
    return ReaderOpen::permissionDenied(node) ? node : QString();
}

bool VireoConfig::connectDevice(const QString &displayName)
{
    hidSession->close();
    hidLock.release();
    busyNode.clear();
    hidNode.clear();
    followActivation();

    ReaderEntry entry;
    if (!parseDisplayName(displayName, &entry))
        return false;
    connectedSerial = entry.serial;

    if (entry.link == Link::Hid) {
        // The listing is checked by serial number, so a reader without one is not opened.
        if (entry.serial.isEmpty() || !ReaderOpen::hidListedAt(entry.node, entry.serial))
            return false;
        QString lockNote;
        switch (ReaderOpen::openHid(*hidSession, hidLock, entry.node, &lockNote)) {
        case ReaderOpen::HidOutcome::Opened:
            break;
        case ReaderOpen::HidOutcome::Busy:
            busyNode = entry.node;
            return false;
        case ReaderOpen::HidOutcome::Unopened:
            return false;
        }
        transport = Hid;
        hidNode = entry.node;
        followActivation();
        // Interval 0 is the query on this link: the reader cannot be given it.
        ui->intervalSpin->setMinimum(1);
        pollTimerId = startTimer(hidPollPeriodMs, Qt::CoarseTimer);
        holdPaintsAfterFirstPaint(ui->centralWidget);
        on_actionRead_triggered();
        return true;
    }

    // Reconfiguring and opening may raise errors that are no disconnection; keep them from uart_error.
    uart.blockSignals(true);
    uart.close();
    if (!ReaderOpen::openSerial(uart, entry.node)) {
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

QString VireoConfig::readerSerial() const
{
    if (transport == CdcAt && cdcSession && !cdcSession->serialNumber().isEmpty())
        return cdcSession->serialNumber();
    return transport == NoLink ? QString() : connectedSerial;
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
    hidNode.clear();
    followActivation();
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
    // The reader is gone: the program ends (exit(0), not Qt 6's quit(), which asks the windows to
    // close first).
    QCoreApplication::exit(0);
}
