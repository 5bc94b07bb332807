// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingswritebehind.h"

#include <QEvent>
#include <QSettings>
#include <QTimer>

SettingsWriteBehind::SettingsWriteBehind(QSettings *settings, int delayMs) : held(settings)
{
    held->installEventFilter(this);
    QTimer::singleShot(delayMs, this, &SettingsWriteBehind::release);
}

SettingsWriteBehind::~SettingsWriteBehind()
{
    release();
}

bool SettingsWriteBehind::eventFilter(QObject *watched, QEvent *event)
{
    // QSettings asks itself for the write with this event; sync() or its destructor makes it later.
    return watched == held && event->type() == QEvent::UpdateRequest;
}

void SettingsWriteBehind::release()
{
    if (!held)
        return;
    held->removeEventFilter(this);
    held->sync();
    held = nullptr;
}
