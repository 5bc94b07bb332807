// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

// What the serial targets check in their input.
namespace SerialInput {

// The "OK" lines among `bytes` as the line splitter takes them, at most: "OK", then CR LF,
// with any further CRs before the LF belonging to the line end. (Counted wherever they
// stand, so a longer line ending in "OK" counts too: a bound, not an exact count.)
inline int acknowledgements(const QByteArray &bytes)
{
    int count = 0;
    for (int at = bytes.indexOf("OK\r"); at >= 0; at = bytes.indexOf("OK\r", at + 1)) {
        int end = at + 2;
        while (end < bytes.size() && bytes.at(end) == '\r')
            ++end;
        if (end < bytes.size() && bytes.at(end) == '\n')
            ++count;
    }
    return count;
}

} // namespace SerialInput
