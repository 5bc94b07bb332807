// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The device node of the reader named `displayName` (as discovery lists it or --port gives it) when the
// node exists but this user may not open it for reading and writing, which is what a missing udev rule
// looks like; empty otherwise (accessible, absent, busy, or not a reader's name). A HID reader's node is
// the one in the name while the reader is listed there, the way connectDevice opens it.
QString deniedDeviceNode(const QString &displayName);
