// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <functional>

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

// Whether `action`, run inside the application's own exec(), ends it with status 0 within
// `withinMs`: for QCoreApplication::quit(), which on Qt 6 does nothing outside exec() (and first
// closes the windows).
inline bool endsApplication(const std::function<void()> &action, int withinMs = 5000)
{
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    limit.start(withinMs);
    QTimer::singleShot(0, qApp, action);
    return QCoreApplication::exec() == 0;
}
