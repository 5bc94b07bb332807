// SPDX-License-Identifier: GPL-3.0-or-later

#include "commandline.h"
#include "appinfo.h"
#include "readerids.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>

// The parser runs before any catalogue is installed, so its texts stay in English.
CommandLine::CommandLine()
    : forceDark(QStringLiteral("force-dark"), QStringLiteral("Force the application to use the dark theme.")),
      language({QStringLiteral("l"), QStringLiteral("lang")}, QStringLiteral("Set UI language to <lang>."),
               QStringLiteral("lang"), QString()),
      port(QStringLiteral("port"), QStringLiteral("Connect to the reader on serial port <port> instead of searching."),
           QStringLiteral("port"))
{
    parser.addVersionOption();
    parser.addHelpOption();
    parser.addOption(forceDark);
    parser.addOption(language);
    parser.addOption(port);
}

void settleLanguage(const CommandLine &commandLine, QSettings &settings)
{
    if (commandLine.parser.isSet(commandLine.language)) {
        // Kept as given, empty included: it stays in effect for later starts without the option.
        settings.setValue(AppInfo::languageKey, commandLine.parser.value(commandLine.language));
        return;
    }
    if (settings.value(AppInfo::languageKey).toString().isEmpty())
        settings.setValue(AppInfo::languageKey, QLocale::system().name());
}

bool asksOnlyForText(int argc, const char *const *argv)
{
    // Qt's spellings of its help and version options.
    static const char *const textOptions[] = {"-h", "--help", "-?", "--help-all", "-v", "--version"};
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--") == 0)
            break;
        for (const char *option : textOptions) {
            if (qstrcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

QString serialPortDisplayName(const QString &portName)
{
    return QStringLiteral("%1 (%2 @ %3)")
        .arg(QLatin1String(ReaderIds::noSerial), QLatin1String(ReaderIds::cdcTag), portName);
}
