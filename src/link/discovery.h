#pragma once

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

// True for a hidapi record with the reader's own manufacturer and product strings: the only kind the
// HID pass lists. Devices on the same USB ids with other strings are foreign, whatever their serial number.
bool isReaderRecord(const hid_device_info &record);

// The serial ports present now, in the order of QSerialPortInfo::availablePorts.
QList<SerialPortRecord> availableSerialPorts();

// Display names of the attached readers: the HID pass over hidapi's enumeration, then the serial pass
// over `serialPorts`. A serial number is listed once per pass; the two passes do not suppress each other.
QStringList listReaders(const QList<SerialPortRecord> &serialPorts);

// The serial pass of discovery: display names of the ports that carry a reader, in port order.
// A serial number is listed once; ports without one are always listed, as "S/N".
QStringList listSerialReaders(const QList<SerialPortRecord> &ports);
