// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class HidSession;
class NodeLock;
class QSerialPort;

// Opening a reader that discovery listed, one way for the window and for vireoctl.
namespace ReaderOpen {

// Every reader's serial line runs at this rate.
inline constexpr qint32 serialBaudRate = 115200;

// The device node a name stands for ("ttyACM0": "/dev/ttyACM0"): the serial-port module takes
// a name without a directory as a node under /dev, and so do --device and --port.
QString nodePath(const QString &portName);

// Sets `port` up for a reader on `portName` and opens it for reading and writing.
bool openSerial(QSerialPort &port, const QString &portName);

// True while hidapi lists the reader with this serial number at `node`. The node is what gets
// opened: opening by serial number would take the first device with that number, a foreign one
// on the same USB ids included; the check keeps a node renumbered onto another device since the
// list was made from being opened in the reader's place.
bool hidListedAt(const QString &node, const QString &serial);

enum class HidOutcome {
    Opened,   // the session talks to the reader; the lock is held when the node could be locked
    Busy,     // another program holds the node's lock: nothing opened
    Unopened, // hidapi could not open the node
};
// Takes the node's advisory lock (a node that cannot be locked, such as the emulator's, is
// opened without it; `lockNote` says why) and opens the node into `session`.
HidOutcome openHid(HidSession &session, NodeLock &lock, const QString &node, QString *lockNote);

// True when `node` exists but this user may not open it for reading and writing: what a missing
// udev rule looks like. A busy or missing node is not a question of permission.
bool permissionDenied(const QString &node);

} // namespace ReaderOpen
