// SPDX-License-Identifier: GPL-3.0-or-later
#include "readeropen.h"

#include "discovery.h"
#include "hidsession.h"
#include "nodelock.h"
#include "readerids.h"

#include <QFile>
#include <QSerialPort>

#include <hidapi.h>

#include <cerrno>
#include <unistd.h>

namespace ReaderOpen {

QString nodePath(const QString &portName)
{
    return portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
}

bool openSerial(QSerialPort &port, const QString &portName)
{
    port.setBaudRate(serialBaudRate);
    port.setPortName(portName);
    return port.open(QIODevice::ReadWrite);
}

bool hidListedAt(const QString &node, const QString &serial)
{
    bool listed = false;
    hid_device_info *records = hid_enumerate(ReaderIds::vendorId, ReaderIds::productId);
    for (const hid_device_info *record = records; record && !listed; record = record->next) {
        // The null checks come before the conversions, so a record without a serial number never
        // matches, even when `serial` is empty.
        listed = record->path && QString::fromLocal8Bit(record->path) == node && record->serial_number &&
                 QString::fromWCharArray(record->serial_number) == serial && isReaderRecord(*record);
    }
    hid_free_enumeration(records);
    return listed;
}

HidOutcome openHid(HidSession &session, NodeLock &lock, const QString &node, QString *lockNote)
{
    QString why;
    const NodeLock::Outcome locked = lock.acquire(node, &why);
    // Returns before the session is touched. `lockNote` is written on every path, so it must not
    // be null.
    if (locked == NodeLock::Busy) {
        *lockNote = why;
        return HidOutcome::Busy;
    }
    *lockNote = locked == NodeLock::Locked ? QString() : why;
    if (!session.openPath(QFile::encodeName(node))) {
        // A failed open must not keep other programs off the node; after a successful one the lock
        // stays held in the caller's `lock`.
        lock.release();
        return HidOutcome::Unopened;
    }
    return HidOutcome::Opened;
}

bool permissionDenied(const QString &node)
{
    // errno means something only after access() has failed, hence the order of the tests. A
    // missing node sets ENOENT and so gives false.
    return ::access(QFile::encodeName(node).constData(), R_OK | W_OK) != 0 && errno == EACCES;
}

} // namespace ReaderOpen
