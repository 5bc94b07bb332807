// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Inside of the hidapi stand-in: the records and readers the C API serves. Tests use hidemu.h.

#include "hidemu.h"

#include <QList>
#include <QString>

struct HidEmuRecord
{
    QString path;
    QString manufacturer;
    QString product;
    QString serial;
    unsigned short vendorId = 0;
    unsigned short productId = 0;
    HidReader *reader = nullptr; // null for a record without a reader behind it
};

class HidEmuRegistry
{
public:
    static HidEmuRegistry &instance();

    // The preloaded library sets itself up from the environment on first use.
    void ensureConfigured();
    void reset();
    QString nextPath();
    HidReader *readerAt(const QString &path) const;

    QList<HidEmuRecord> m_records;
    QList<HidReader *> m_readers;
    HidEmu::CallLog m_calls;
    int m_nextIndex = 0;
    bool m_environmentRead = false;
};
