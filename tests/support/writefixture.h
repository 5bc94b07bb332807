// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the fault tests write and compare: the settings a reader holds before a test, the
// user's edits before a write, and settings as text so that a difference shows in the
// failure message.

#include "readermodel.h"
#include "vireoconfig.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QString>

// Values the form shows only once they have been read.
inline ReaderSettings storedSettings()
{
    ReaderSettings s;
    s.gain = 41;
    s.interval = 250;
    s.formatLine = "%UID%-x";
    return s;
}

inline void editForm(VireoConfig &window)
{
    window.findChild<QSpinBox *>(QStringLiteral("intervalSpin"))->setValue(1234);
    window.findChild<QSpinBox *>(QStringLiteral("gainSpin"))->setValue(25);
    window.findChild<QLineEdit *>(QStringLiteral("fmtEdit"))->setText(QStringLiteral("W%UID%"));
}

inline QString settingsText(const ReaderSettings &s)
{
    return QStringLiteral("led=%1 buzzer=%2 em=%3 hf=%4 gain=%5 auto=%6 interval=%7 iface=%8 key=%9:%10 "
                          "ulev=%11 plus=%12 format=%13")
        .arg(s.led)
        .arg(s.buzzer)
        .arg(s.em)
        .arg(s.hf)
        .arg(s.gain)
        .arg(s.automaticScan)
        .arg(s.interval)
        .arg(s.iface)
        .arg(QChar::fromLatin1(s.classicKeyType), QString::fromLatin1(s.classicKey.toHex()),
             QString::fromLatin1(s.ultralightKey.toHex()), QString::fromLatin1(s.plusKey.toHex()),
             QString::fromLatin1(s.formatLine));
}
