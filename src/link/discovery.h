#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What discovery needs to know of one serial port, as the serial-port module reports it.
struct SerialPortRecord
{
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString serialNumber;
    QString portName;
};

// The serial ports present now, in the order of QSerialPortInfo::availablePorts.
QList<SerialPortRecord> availableSerialPorts();

// Display names of the attached readers: the HID pass over hidapi's enumeration, then the serial pass
// over `serialPorts`. A serial number is listed once per pass; the two passes do not suppress each other.
QStringList listReaders(const QList<SerialPortRecord> &serialPorts);

// The serial pass of discovery: display names of the ports that carry a reader, in port order.
// A serial number is listed once; ports without one are always listed, as "S/N".
QStringList listSerialReaders(const QList<SerialPortRecord> &ports);
