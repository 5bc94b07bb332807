// SPDX-License-Identifier: GPL-3.0-or-later
// The options every command shares, and how the program talks to standard error.

#include "commandline.h"
#include "standardoutput.h"

#include "exitcodes.h"
#include "readertext.h"

#include <QLoggingCategory>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr int maxPollMs = 1000;
constexpr int maxReplyTimeoutMs = 60000;
// parse() turns this into milliseconds; 3600 * 1000 is 3600000 and fits an int, which a raised
// limit must still do.
constexpr int maxTimeoutS = 3600;

// Accepts 1 to `max`, both included. toInt() reports empty text, fractions and numbers too large
// for an int as not ok, so all of these end in false, with `value` left as it was.
bool positiveInt(const QString &text, int max, int *value)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < 1 || number > max)
        return false;
    *value = number;
    return true;
}

// The line break is added after the escaping, so a break inside the message shows as "\n" and each
// call prints exactly one line. The stream is local and flushes when the function returns.
void printLine(const QString &text)
{
    QTextStream err(stderr);
    // Messages quote reader and file text: never raw on a terminal.
    err << ReaderText::printable(text) << '\n';
}

} // namespace

QCommandLineOption strictOption()
{
    return QCommandLineOption(QStringLiteral("strict"),
                              QStringLiteral("Refuse a reader that lacks a setting of the profile, before anything "
                                             "is written to it."));
}

QCommandLineOption jsonResultsOption()
{
    return QCommandLineOption(QStringLiteral("json"), QStringLiteral("One JSON object per result line."));
}

QCommandLineOption devicesOption(const QString &more)
{
    const QString text = QStringLiteral("A reader: a serial number, hid:/cdc: plus one, a node, or the window's "
                                        "display name; repeatable.");
    // `more` is a command's own addition to the help text; the blank that joins it is left out
    // when there is none.
    return QCommandLineOption(QStringLiteral("device"), more.isEmpty() ? text : text + QLatin1Char(' ') + more,
                              QStringLiteral("SEL"));
}

QCommandLineOption allOption(const QString &text)
{
    return QCommandLineOption(QStringLiteral("all"), text);
}

bool oneSelection(const QCommandLineParser &parser, const QString &command)
{
    // True when exactly one of the two is given. Both together are refused like neither, with the
    // same message. The parser must already have parsed the command line.
    if (parser.isSet(QStringLiteral("device")) != parser.isSet(QStringLiteral("all")))
        return true;
    printError(QStringLiteral("%1 needs --device SEL (repeatable) or --all").arg(command));
    return false;
}

bool readCount(const QCommandLineParser &parser, const QCommandLineOption &count, int *value)
{
    const QString text = parser.value(count);
    bool ok = false;
    const int number = text.toInt(&ok);
    // Zero is accepted here, unlike in positiveInt(), and its meaning is left to the caller. On
    // failure `value` stays unchanged.
    if (ok && number >= 0) {
        *value = number;
        return true;
    }
    printError(QStringLiteral("--count: a whole number from 0 up, not \"%1\"").arg(text));
    return false;
}

// The defaults are texts because the parser hands them out like typed values, and parse() checks
// them the same way: a default outside its range would make every call without that option fail.
// Only the command's name and --help are added to the parser here; a command adds its own options
// between construction and parse().
CommandParser::CommandParser(const QString &command, const QString &arguments, const QString &description)
    : m_command(command), m_port(QStringLiteral("port"),
                                 QStringLiteral("A serial port enumeration cannot see (bridges, the emulator); "
                                                "repeatable."),
                                 QStringLiteral("port")),
      m_verbose(QStringLiteral("v"), QStringLiteral("Log sessions (-v) and every report and line (-vv).")),
      m_pollMs(QStringLiteral("poll-ms"), QStringLiteral("HID: poll every <ms> while an answer is due (5)."),
               QStringLiteral("ms"), QStringLiteral("5")),
      m_replyTimeoutMs(QStringLiteral("reply-timeout-ms"),
                       QStringLiteral("Wait <ms> for a reader's answer (500 on HID, 1000 on a serial link)."),
                       QStringLiteral("ms"), QStringLiteral("500")),
      m_timeout(QStringLiteral("timeout"), QStringLiteral("Give up on a reader after <s> seconds (30)."),
                QStringLiteral("s"), QStringLiteral("30"))
{
    parser.setApplicationDescription(description);
    parser.addPositionalArgument(command, QStringLiteral("The command."));
    if (!arguments.isEmpty())
        parser.addPositionalArgument(arguments, QStringLiteral("The profile to apply."));
    parser.addHelpOption();
}

// Returns -1 when the command should go on, otherwise the status to exit with. The caller must
// compare with -1: Success also means stop, after --help has been printed.
int CommandParser::parse(const QStringList &arguments, int positional)
{
    // After the command's own options, so --help lists those first.
    parser.addOptions({m_port, m_verbose, m_pollMs, m_replyTimeoutMs, m_timeout});
    // QCommandLineParser::parse() reports an error and returns, where process() would end the
    // program with a status of its own. It does not act on --help either, so that is handled
    // below.
    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        return ExitCode::Usage;
    }
    // Comes before the arguments are counted, so --help works without the profile or other
    // arguments a command requires.
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return ExitCode::Success;
    }
    // The command's name is the first positional argument.
    const int given = parser.positionalArguments().size() - 1;
    if (positional == OneOrMore && given < 1) {
        printError(QStringLiteral("%1: expected one or more arguments (see vireoctl %1 --help)").arg(m_command));
        return ExitCode::Usage;
    }
    if (positional != OneOrMore && given != positional) {
        printError(QStringLiteral("%1: expected %2 argument(s), got %3 (see vireoctl %1 --help)")
                       .arg(m_command)
                       .arg(positional)
                       .arg(given));
        return ExitCode::Usage;
    }
    m_common.ports = parser.values(m_port);
    // The value alone cannot tell a typed 500 from the default 500. This flag can, and the help
    // text promises a different default on a serial link.
    m_common.replyTimeoutGiven = parser.isSet(m_replyTimeoutMs);
    // optionNames() lists an option once for each time it was given, so both "-vv" and "-v -v"
    // count as 2.
    m_common.verbosity = int(parser.optionNames().count(QStringLiteral("v")));
    // Ties each option to its upper limit and to the field that receives it, so one loop checks
    // all three. A new numeric option needs a row here and an entry in addOptions() above.
    const struct
    {
        const QCommandLineOption &option;
        int max;
        int *value;
    } numbers[] = {
        {m_pollMs, maxPollMs, &m_common.pollMs},
        {m_replyTimeoutMs, maxReplyTimeoutMs, &m_common.replyTimeoutMs},
        {m_timeout, maxTimeoutS, &m_common.timeoutS},
    };
    for (const auto &number : numbers) {
        // "--poll-ms 2000" is over the limit of 1000 and ends here as a usage error. Fields from
        // earlier rows are already set by then, so m_common is complete only when parse() returns
        // -1.
        if (!positiveInt(parser.value(number.option), number.max, number.value)) {
            printError(QStringLiteral("--%1: a whole number from 1 to %2, not \"%3\"")
                           .arg(number.option.names().first())
                           .arg(number.max)
                           .arg(parser.value(number.option)));
            return ExitCode::Usage;
        }
    }
    applyVerbosity(m_common.verbosity);
    // Given in milliseconds: the default of 30 seconds becomes 30000.
    StandardOutput::setStallLimit(m_common.timeoutS * 1000);
    return -1;
}

void applyVerbosity(int verbosity)
{
    // With filter rules the last match wins, so the general "off" must come first and the levels
    // switch categories back on after it. Only debug messages are touched; warnings still appear
    // at level 0.
    QString rules = QStringLiteral("vireo.*.debug=false\n");
    if (verbosity >= 1)
        rules += QStringLiteral("vireo.session.debug=true\nvireo.discovery.debug=true\nvireo.ctl.debug=true\n");
    // Adds to the rules of level 1 and does not replace them, so -vv shows the sessions as well as
    // the link traffic.
    if (verbosity >= 2)
        rules += QStringLiteral("vireo.link.*.debug=true\n");
    // Replaces the rules set by an earlier call, so a later call with a lower level makes the log
    // quieter again.
    QLoggingCategory::setFilterRules(rules);
    qSetMessagePattern(QStringLiteral("%{category}: %{message}"));
}

void printError(const QString &message)
{
    printLine(QStringLiteral("vireoctl: ") + message);
}

// Only prints, on standard error like printError(); the result lines on standard output and the
// exit status are not affected.
void printWarning(const QString &message)
{
    printLine(QStringLiteral("vireoctl: warning: ") + message);
}
