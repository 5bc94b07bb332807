// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

// What every command takes: serial ports enumeration cannot see, the log level and the pacing.
struct CommonOptions
{
    QStringList ports;
    int verbosity = 0;
    int pollMs = 5;
    int replyTimeoutMs = 500;
    // Given on the command line: then it holds for serial readers too, which otherwise keep
    // their own second.
    bool replyTimeoutGiven = false;
    int timeoutS = 30;
};

// One command's parser: its own options, then the common ones. parse() (never process()) so a
// usage error is ours to report with exit status 2.
class CommandParser
{
public:
    // `arguments`: the name of the command's positional argument, if it takes one.
    CommandParser(const QString &command, const QString &arguments, const QString &description);

    QCommandLineParser parser;

    // -1 to go on; otherwise the exit status (help printed: 0; usage error reported: 2).
    // `positional` is the number of positional arguments the command takes; OneOrMore for a
    // list of at least one.
    static constexpr int OneOrMore = -1;
    int parse(const QStringList &arguments, int positional);
    const CommonOptions &common() const { return m_common; }

private:
    QString m_command;
    QCommandLineOption m_port;
    QCommandLineOption m_verbose;
    QCommandLineOption m_pollMs;
    QCommandLineOption m_replyTimeoutMs;
    QCommandLineOption m_timeout;
    CommonOptions m_common;
};

// Options of the commands that apply a profile (write, watch), worded once.
QCommandLineOption strictOption();
QCommandLineOption jsonResultsOption();
// --device SEL (repeatable) and --all of the commands for many readers; `more` ends --device's text.
QCommandLineOption devicesOption(const QString &more = QString());
QCommandLineOption allOption(const QString &text = QStringLiteral("Every attached reader."));
// Exactly one of --device and --all was given; otherwise false after the message.
bool oneSelection(const QCommandLineParser &parser, const QString &command);
// --count N, a whole number from 0 up; otherwise false after the message.
bool readCount(const QCommandLineParser &parser, const QCommandLineOption &count, int *value);

// Turns on the core's log categories: -v sessions, discovery and vireoctl's own notes,
// -vv the traffic of both links as well.
void applyVerbosity(int verbosity);

// "vireoctl: <message>" on standard error.
void printError(const QString &message);
void printWarning(const QString &message);
