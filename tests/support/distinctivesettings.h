// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readermodel.h"

// Reader settings that differ from a fresh reader's and from the form's initial state wherever
// they can, so that every answer a window or a session takes shows. A test that needs other
// values changes the members of its copy:
//
//   ReaderSettings s = distinctiveSettings();
//   s.led = false; // this test's reader has its LED off
inline ReaderSettings distinctiveSettings()
{
    ReaderSettings s;
    s.led = true;
    s.buzzer = true;
    s.em = true;
    s.hf = true;
    s.gain = 41;
    s.automaticScan = false;
    s.interval = 250;
    s.iface = 1;
    s.classicKeyType = 'B';
    s.classicKey = QByteArray::fromHex("A1B2C3D4E5F6");
    s.ultralightKey = QByteArray::fromHex("0A0B0C0D");
    s.plusKey = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
    s.caps = true;
    s.appendReturn = false;
    s.sak = true;
    s.uidOutput = false;
    s.block = 9;
    s.formatLine = "%UID%-x";
    return s;
}

// The legacy output options and the capitalization as a fresh reader has them: for tests of
// readers whose distinctive values are the others.
inline ReaderSettings withDefaultOutputOptions(ReaderSettings s)
{
    const ReaderSettings fresh;
    s.caps = fresh.caps;
    s.appendReturn = fresh.appendReturn;
    s.sak = fresh.sak;
    s.uidOutput = fresh.uidOutput;
    s.block = fresh.block;
    return s;
}
