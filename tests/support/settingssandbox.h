// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

// Keeps a test away from the user's settings: CTest gives every test its own
// XDG_CONFIG_HOME, and test mode moves Qt's standard paths as well. Call before
// the first QSettings is made; the store starts empty.
inline void enterSettingsSandbox()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("quillion.example"));
    QCoreApplication::setApplicationName(QStringLiteral("VireoCfg"));
    QSettings().clear();
}
