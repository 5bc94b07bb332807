#include "discovery.h"
#include "readerids.h"
#include "vireoconfig.h"

#include <QSerialPortInfo>
#include <QSet>

#include <hidapi.h>

namespace {
QString fromWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

QString displayName(const QString &serial, const char *tag, const QString &location)
{
    const QString serialText = serial.isEmpty() ? QString::fromLatin1(ReaderIds::noSerial) : serial;
    return serialText + QStringLiteral(" (%1 @ %2)").arg(QLatin1String(tag), location);
}
} // namespace

bool isReaderRecord(const hid_device_info &record)
{
    return fromWide(record.manufacturer_string) == QLatin1String(ReaderIds::manufacturer) &&
           fromWide(record.product_string) == QLatin1String(ReaderIds::product);
}

QList<SerialPortRecord> availableSerialPorts()
{
    QList<SerialPortRecord> records;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports)
        records.append({port.vendorIdentifier(), port.productIdentifier(), port.serialNumber(), port.portName()});
    return records;
}

QStringList listSerialReaders(const QList<SerialPortRecord> &ports)
{
    QStringList names;
    QSet<QString> seenSerials;
    for (const SerialPortRecord &port : ports) {
        // Ports without USB identity read 0 here.
        if (port.vendorId != ReaderIds::vendorId || port.productId != ReaderIds::productId)
            continue;
        // Serial readers without a serial number cannot be told apart, but each sits on its own port.
        if (port.serialNumber.isEmpty()) {
            names.append(displayName(QString(), ReaderIds::cdcTag, port.portName));
            continue;
        }
        if (seenSerials.contains(port.serialNumber))
            continue;
        names.append(displayName(port.serialNumber, ReaderIds::cdcTag, port.portName));
        seenSerials.insert(port.serialNumber);
    }
    return names;
}

QStringList listReaders(const QList<SerialPortRecord> &serialPorts)
{
    QStringList names;
    // A reader exposes several hidraw nodes with the same serial number; list it once, by its first node.
    QSet<QString> seenSerials;

    hid_device_info *records = hid_enumerate(ReaderIds::vendorId, ReaderIds::productId);
    for (const hid_device_info *record = records; record; record = record->next) {
        if (!isReaderRecord(*record))
            continue;
        const QString serial = fromWide(record->serial_number);
        if (seenSerials.contains(serial))
            continue;
        const QString location = record->path ? QString::fromLocal8Bit(record->path) : QString();
        names.append(displayName(serial, ReaderIds::hidTag, location));
        // The empty serial counts too: only the first reader without one can be opened anyway.
        seenSerials.insert(serial);
    }
    hid_free_enumeration(records);

    // The same reader may show up on both transports; each pass judges repeats on its own.
    names.append(listSerialReaders(serialPorts));
    return names;
}

QStringList VireoConfig::listDevices()
{
    return listReaders(availableSerialPorts());
}
