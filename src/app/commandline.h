// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>

class QSettings;

// The program's command line: Qt's version and help options, then the theme,
// language and serial-port options, in the order --help lists them.
struct CommandLine
{
    CommandLine();

    QCommandLineParser parser;
    QCommandLineOption forceDark;
    QCommandLineOption language;
    QCommandLineOption port;
};

// Stores the language given on the command line under "UI/Language"; without
// one, a first start stores the system locale's name. A stored value is kept.
void settleLanguage(const CommandLine &commandLine, QSettings &settings);

// True when the arguments ask for help or the version, which the parser prints before any
// window exists: such a run needs no display.
bool asksOnlyForText(int argc, const char *const *argv);

// The display name that makes connectDevice open `portName` as a serial reader.
QString serialPortDisplayName(const QString &portName);
