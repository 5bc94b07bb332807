// SPDX-License-Identifier: GPL-3.0-or-later
// Which readers there are, and which of them a --device value means.

#include "selector.h"

#include "ctllog.h"
#include "readeropen.h"

namespace {
const QString hidPrefix = QStringLiteral("hid:");
const QString cdcPrefix = QStringLiteral("cdc:");
} // namespace

QList<ReaderEntry> attachedReaders(const QStringList &ports)
{
    QList<ReaderEntry> entries = discoverReaders(availableSerialPorts());
    for (const QString &port : ports) {
        bool listed = false;
        for (const ReaderEntry &entry : qAsConst(entries))
            listed =
                listed || (entry.link == Link::CdcAt && ReaderOpen::nodePath(entry.node) == ReaderOpen::nodePath(port));
        if (!listed)
            entries.append({Link::CdcAt, QString(), port});
        else
            qCDebug(vireoCtl).noquote() << "--port" << port << "is listed by discovery already";
    }
    return entries;
}

Selector::Selector(const QString &text) : m_text(text)
{
    if (parseDisplayName(text, &m_named)) {
        m_kind = Kind::DisplayName;
    } else if (text.startsWith(hidPrefix) || text.startsWith(cdcPrefix)) {
        m_kind = Kind::LinkSerial;
        m_link = text.startsWith(hidPrefix) ? Link::Hid : Link::CdcAt;
        m_value = text.mid(hidPrefix.size());
    } else if (text.startsWith(QLatin1Char('/'))) {
        m_kind = Kind::Node;
        m_value = text;
    } else {
        // A bare word is a serial number or a node under /dev ("ttyACM0"); matches() tries both.
        m_kind = Kind::Serial;
        m_value = text;
    }
}

bool Selector::needsSerial() const
{
    return m_kind == Kind::Serial || m_kind == Kind::LinkSerial;
}

bool Selector::matches(const ReaderEntry &entry) const
{
    switch (m_kind) {
    case Kind::DisplayName:
        // The node names the reader; the serial part must agree once it is known.
        return entry.link == m_named.link && ReaderOpen::nodePath(entry.node) == ReaderOpen::nodePath(m_named.node) &&
               (entry.serial.isEmpty() || entry.serial == m_named.serial);
    case Kind::LinkSerial:
        return entry.link == m_link && !entry.serial.isEmpty() && entry.serial == m_value;
    case Kind::Node:
        return ReaderOpen::nodePath(entry.node) == m_value;
    case Kind::Serial:
        return (!entry.serial.isEmpty() && entry.serial == m_value) ||
               ReaderOpen::nodePath(entry.node) == ReaderOpen::nodePath(m_value);
    }
    return false;
}
