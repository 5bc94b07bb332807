// SPDX-License-Identifier: GPL-3.0-or-later

// Linked into every test and program of the sanitizer build: a Qt warning or
// critical message ends the process, unless it comes from a third-party part
// listed below. Unlike QT_FATAL_WARNINGS this lets those through, and it
// survives QtTest installing its own message handler: that handler is kept and
// called first, so the message is still logged where the test logs it. Without
// such a handler (programs, fuzz targets) the third-party messages are dropped.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

// Messages of third-party code, never caused by ours.
const char *const thirdParty[] = {
    // The offscreen platform plug-in, whenever a window is shown.
    "This plugin does not support propagateSizeHints()",
    // The same, whenever a popup menu opens.
    "This plugin does not support raise()",
    "This plugin does not support grabbing the keyboard",
};

QtMessageHandler inner = nullptr;
// What Qt hands back for "no handler installed": its default, which prints.
QtMessageHandler qtDefault = nullptr;

using Installer = QtMessageHandler (*)(QtMessageHandler);

Installer realInstaller()
{
    static const auto real = reinterpret_cast<Installer>(
        dlsym(RTLD_NEXT, "_Z22qInstallMessageHandlerPFv9QtMsgTypeRK18QMessageLogContextRK7QStringE"));
    if (!real) {
        std::fprintf(stderr, "fatalwarnings: qInstallMessageHandler not found\n");
        std::abort();
    }
    return real;
}

bool isThirdParty(const QString &message)
{
    for (const char *known : thirdParty) {
        if (message.contains(QLatin1String(known)))
            return true;
    }
    return false;
}

void fatalHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool thirdParty = isThirdParty(message);
    if (thirdParty && inner == qtDefault)
        return;
    if (inner)
        inner(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !thirdParty) {
        std::fprintf(stderr, "fatal Qt warning in the sanitizer build: %s\n", qPrintable(message));
        std::abort();
    }
}

struct InstallAtStart
{
    InstallAtStart() { qtDefault = inner = realInstaller()(fatalHandler); }
} installAtStart;

} // namespace

// Takes the place of Qt's own: whoever installs a handler gets it called first.
QtMessageHandler qInstallMessageHandler(QtMessageHandler handler)
{
    const QtMessageHandler previous = inner;
    inner = handler;
    realInstaller()(fatalHandler);
    return previous;
}
