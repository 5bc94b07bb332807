// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "capabilities.h"

#include <QList>
#include <QString>
#include <QStringList>

struct hid_device_info;

// What discovery needs to know of one serial port, as the serial-port module reports it.
struct SerialPortRecord
{
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString serialNumber;
    QString portName;
};

// One attached reader: its link, its serial number (empty when it reports none) and where it
// is reached: the hidraw path, or the serial port's name.
struct ReaderEntry
{
    Link link = Link::Hid;
    QString serial;
    QString node;

    bool operator==(const ReaderEntry &other) const
    {
        return link == other.link && serial == other.serial && node == other.node;
    }
};

// True for a hidapi record with the reader's own manufacturer and product strings: the only kind the
// HID pass lists. Devices on the same USB ids with other strings are foreign, whatever their serial number.
bool isReaderRecord(const hid_device_info &record);

// The serial ports present now, in the order of QSerialPortInfo::availablePorts.
QList<SerialPortRecord> availableSerialPorts();

// The attached readers: the HID pass over hidapi's enumeration, then the serial pass over
// `serialPorts`. A serial number is listed once per pass; the two passes do not suppress each other.
QList<ReaderEntry> discoverReaders(const QList<SerialPortRecord> &serialPorts);
// The serial pass alone, in port order. A serial number is listed once; ports without one are always listed.
QList<ReaderEntry> discoverSerialReaders(const QList<SerialPortRecord> &ports);

// "<serial> (<HID|CDC-AT> @ <node>)", with "S/N" for a reader without a serial number.
QString displayName(const ReaderEntry &entry);
// The other way round; false for a text of another shape. "S/N" reads back as an empty serial.
bool parseDisplayName(const QString &name, ReaderEntry *entry);

// Display names of discoverReaders() and discoverSerialReaders(), in the same order.
QStringList listReaders(const QList<SerialPortRecord> &serialPorts);
QStringList listSerialReaders(const QList<SerialPortRecord> &ports);
