// SPDX-License-Identifier: GPL-3.0-or-later

// Finding the attached readers on both links, and the display names they are chosen by.

#include "discovery.h"
#include "logging.h"
#include "readerids.h"

#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QSet>

#include <hidapi.h>

namespace {

QString fromWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

const char *linkTag(Link link)
{
    return link == Link::Hid ? ReaderIds::hidTag : ReaderIds::cdcTag;
}

// "<serial> (<tag> @ <node>)"; the serial text may itself contain blanks.
const QRegularExpression &displayNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\A(.*)\\s+\\((HID|CDC-AT) \\@ (.*)\\)\\z"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

QList<ReaderEntry> discoverHidReaders()
{
    QList<ReaderEntry> entries;
    // A reader exposes several hidraw nodes with the same serial number; list it once, by its first node.
    QSet<QString> seenSerials;
    hid_device_info *records = hid_enumerate(ReaderIds::vendorId, ReaderIds::productId);
    for (const hid_device_info *record = records; record; record = record->next) {
        const QString node = record->path ? QString::fromLocal8Bit(record->path) : QString();
        if (!isReaderRecord(*record)) {
            qCDebug(vireoDiscovery) << "foreign HID device at" << node;
            continue;
        }
        const QString serial = fromWide(record->serial_number);
        if (seenSerials.contains(serial))
            continue;
        entries.append({Link::Hid, serial, node});
        // The empty serial counts too: only the first reader without one can be opened anyway.
        seenSerials.insert(serial);
    }
    hid_free_enumeration(records);
    return entries;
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

QList<ReaderEntry> discoverSerialReaders(const QList<SerialPortRecord> &ports)
{
    QList<ReaderEntry> entries;
    QSet<QString> seenSerials;
    for (const SerialPortRecord &port : ports) {
        // Ports without USB identity read 0 here.
        if (port.vendorId != ReaderIds::vendorId || port.productId != ReaderIds::productId)
            continue;
        // Serial readers without a serial number cannot be told apart, but each sits on its own port.
        if (port.serialNumber.isEmpty()) {
            entries.append({Link::CdcAt, QString(), port.portName});
            continue;
        }
        if (seenSerials.contains(port.serialNumber))
            continue;
        entries.append({Link::CdcAt, port.serialNumber, port.portName});
        seenSerials.insert(port.serialNumber);
    }
    return entries;
}

QList<ReaderEntry> discoverReaders(const QList<SerialPortRecord> &serialPorts)
{
    // The same reader may show up on both links; each pass judges repeats on its own.
    QList<ReaderEntry> entries = discoverHidReaders() + discoverSerialReaders(serialPorts);
    for (const ReaderEntry &entry : entries)
        qCDebug(vireoDiscovery) << "reader" << displayName(entry);
    return entries;
}

QString displayName(const ReaderEntry &entry)
{
    const QString serialText = entry.serial.isEmpty() ? QString::fromLatin1(ReaderIds::noSerial) : entry.serial;
    return serialText + QStringLiteral(" (%1 @ %2)").arg(QLatin1String(linkTag(entry.link)), entry.node);
}

bool parseDisplayName(const QString &name, ReaderEntry *entry)
{
    const QRegularExpressionMatch match = displayNamePattern().match(name);
    if (!match.hasMatch())
        return false;
    const QString serial = match.captured(1);
    entry->link = match.captured(2) == QLatin1String(ReaderIds::hidTag) ? Link::Hid : Link::CdcAt;
    entry->serial = serial == QLatin1String(ReaderIds::noSerial) ? QString() : serial;
    entry->node = match.captured(3);
    return true;
}

namespace {
QStringList namesOf(const QList<ReaderEntry> &entries)
{
    QStringList names;
    for (const ReaderEntry &entry : entries)
        names.append(displayName(entry));
    return names;
}
} // namespace

QStringList listReaders(const QList<SerialPortRecord> &serialPorts)
{
    return namesOf(discoverReaders(serialPorts));
}

QStringList listSerialReaders(const QList<SerialPortRecord> &ports)
{
    return namesOf(discoverSerialReaders(ports));
}
