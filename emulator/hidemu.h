// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The registry behind the hidapi stand-in (hidapi_emu, and libhidapi-emu.so for LD_PRELOAD).
//
// In a test:
//   HidEmu::reset();
//   HidReader *reader = HidEmu::addReader("2.9m", "ABC123");          // listed as /dev/hidraw0
//   HidEmu::addRecord("/dev/hidraw1", "Other", "USB HID RFID", "X1");  // listed, but no reader
//   ... the program enumerates, opens "ABC123", writes and polls ...
//   QCOMPARE(reader->writtenCommands(), (QList<int>{1, 67, 66, 48}));
//   QCOMPARE(HidEmu::calls().opens, 1);
//
// hid_enumerate(vid, pid) lists the records in insertion order whose ids match (0 matches any).
// hid_open(vid, pid, serial) takes the first record whose ids and serial match, as hidapi does whatever
// the strings: it opens that record's reader, and gives null when there is no such record or no reader
// behind it (a null serial opens the first reader). hid_open_path opens the reader with that path, and
// gives null when no reader has it (a record without a reader, or no record at all).
// Strings passed as a null QString become null pointers in the records (QString("") is empty, not null).
// Every handle of a reader removed by reset() fails its reads and writes from then on.
//
// Preloaded into the real program (LD_PRELOAD=libhidapi-emu.so) the registry is set up on first use
// from the environment:
//   VIREO_EMU_HID=ABC123=2.9m,XYZ=1.4F   readers (serial=firmware; "=2.9m" is one without a serial),
//                                        at /dev/hidraw0, /dev/hidraw1, ...
//   VIREO_EMU_STATE=<file>               committed settings persist there (one section per serial)
//   VIREO_EMU_HID_LOG=<file>             every written report, as "<serial> <128 hex digits>" lines,
//                                        appended and flushed as they come
//   VIREO_EMU_HID_UNPLUG_AFTER=<n>[:<r>[:<serial>]]
//                                        every reader (or only the one with that serial) is pulled out
//                                        once n reports have been written to it and r more reads made:
//                                        hid_read fails from then on

#include "hidreader.h"

#include <QList>
#include <QString>

namespace HidEmu {

struct CallLog
{
    int inits = 0;
    int exits = 0;
    int enumerations = 0;
    int freedEnumerations = 0;
    int opens = 0; // hid_open and hid_open_path calls, successful or not
    int failedOpens = 0;
    int closes = 0;
    int nonblockingCalls = 0;
    int lastNonblocking = -1; // the value of the last hid_set_nonblocking call
    int reads = 0;            // hid_read and hid_read_timeout calls, on any handle
    int writes = 0;           // hid_write calls, on any handle
    QString lastOpenedSerial; // as asked for by the last hid_open (null for a null serial)
    QString lastOpenedPath;
};

// Drops every record, reader and counter.
void reset();

// A reader with the reader's own identity record (0x0483:0xA26A, "Quillion", "USB HID RFID").
// An empty path gives the next free /dev/hidrawN. The registry owns the reader.
HidReader *addReader(const QString &firmware, const QString &serial, const QString &path = QString());

// An enumeration record without a reader behind it (hid_open and hid_open_path fail on it).
void addRecord(const QString &path, const QString &manufacturer, const QString &product, const QString &serial,
               unsigned short vendorId = 0x0483, unsigned short productId = 0xA26A);

QList<HidReader *> readers();
HidReader *reader(const QString &serial);
const CallLog &calls();
int openHandles();

// Reads the VIREO_EMU_HID* and VIREO_EMU_STATE variables (the preloaded library does this by itself).
void configureFromEnvironment();

} // namespace HidEmu
