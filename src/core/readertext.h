// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Text that comes from a reader (serial numbers, version lines, answers) is untrusted: it may hold
// control characters meant for a terminal, or be longer than any real reader's.
namespace ReaderText {

// A serial number longer than this is no reader's: the reader is refused.
inline constexpr int maxSerialLength = 64;

// The serial number on a line of the serial link's identification reply ("S/N C30", "S/N: C30",
// "S/N=C30"): the text after "S/N" without the separator and blanks around it; false for a line
// without "S/N". The bare "S/N" of a reader without a serial number gives an empty one.
bool serialFromCdcLine(const QByteArray &line, QString *serial);

// Why a serial number cannot be used, or an empty string when it can.
QString serialProblem(const QString &serial);

// The text as a terminal, a log or a tab-separated line may show it: every control character
// (C0, DEL and C1) written as an escape ("\t", "\r", "\n", "\x1b", "\x00", ...), every
// bidirectional control too ("\u202e"), and a backslash
// doubled, so that the shown form is never ambiguous and never adds a column or a line.
QString printable(const QString &text);

} // namespace ReaderText
