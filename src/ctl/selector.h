// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "discovery.h"

#include <QList>
#include <QString>

// The readers a command may work on: discovery's, then the --port ones it did not list
// (their serial number is learnt when they are opened).
QList<ReaderEntry> attachedReaders(const QStringList &ports);

// A --device value: a serial number, "hid:" or "cdc:" plus a serial number, a node
// ("/dev/hidraw3", "ttyACM0") or a display name ("ABC123 (HID @ /dev/hidraw3)").
class Selector
{
public:
    explicit Selector(const QString &text);

    const QString &text() const { return m_text; }
    bool matches(const ReaderEntry &entry) const;
    // True when only a serial number can match: a reader whose number is not yet known
    // must be asked before it can be ruled out.
    bool needsSerial() const;

private:
    enum class Kind { Serial, LinkSerial, Node, DisplayName };
    QString m_text;
    Kind m_kind = Kind::Serial;
    Link m_link = Link::Hid;
    QString m_value;
    ReaderEntry m_named;
};
