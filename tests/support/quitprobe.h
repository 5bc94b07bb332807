// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

// QCoreApplication::quit() outside the application's own exec() leaves a flag
// that makes every later event loop return -1 at once. This tells whether a quit
// was asked for since the last call, and clears the flag so the test goes on.
inline bool takeQuitRequest()
{
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
    const bool requested = probe.exec() == -1;
    if (requested) {
        // QCoreApplication::exec() resets the flag on its way in and out.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    return requested;
}
