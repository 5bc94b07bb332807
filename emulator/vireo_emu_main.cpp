// SPDX-License-Identifier: GPL-3.0-or-later

// vireo-emu: one emulated Vireo reader on a pseudo-terminal, until SIGINT or SIGTERM.
// The first line of standard output is the port to give the program (vireocfg --port <path>).
#include "ptyreader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Sets up a PtyReader from the command line, prints the path of its port and hands control to the
// Qt event loop. The options are applied before the path is printed, so a program waiting for that
// line meets a configured reader. Signals reach the loop through this socket pair: the handler
// writes a byte to the second end, and a notifier on the first end quits the application. Scans
// come from a timer that the reader's "H" command starts. The descriptors stay -1 until
// quitOnSignals() opens the pair, which it does before installing the handler.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Nothing else is safe in a signal handler; the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void quitOnSignals(QCoreApplication &app)
{
    // Without the pair no handler is installed, so SIGINT and SIGTERM keep their default action
    // and still end the process, though not through the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// "\t", "\r", "\n", "\\" and "\xHH" as the bytes they name, so that a test can hand over any
// byte on a command line, NUL included; every other character as its Latin-1 byte.
QByteArray unescaped(const QString &text)
{
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied as it is.
        if (in[i] != '\\' || i + 1 >= in.size()) {
            out += in[i];
            continue;
        }
        const char kind = in[++i];
        // Here i stands on the 'x', and two more characters must follow. For "\x41" the size is 4
        // and i is 1, so 3 < 4 holds and the byte 0x41 comes out. The shorter "\x4" fails the test
        // and yields the plain characters "x4".
        if (kind == 'x' && i + 2 < in.size()) {
            out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            // Any other character after the backslash stands for itself, which is how a doubled
            // backslash becomes a single one.
            out += kind == 't' ? '\t' : kind == 'r' ? '\r' : kind == 'n' ? '\n' : kind;
        }
    }
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vireo-emu"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves one emulated Vireo RFID reader on a pseudo-terminal until interrupted.\n"
                       "The first line of standard output is the port, e.g. /dev/pts/5; try it with\n"
                       "  vireocfg --port /dev/pts/5\n"
                       "or a terminal program (115200 baud; type ATI and Return)."));
    parser.addHelpOption();
    const QCommandLineOption firmwareOption(
        QStringLiteral("firmware"),
        QStringLiteral("Firmware version text, such as 2.9m, 2.8m, 3.0e, 3.1e, 1.6F, 1.4F, 1.0F (default 2.9m)."),
        QStringLiteral("version"), QStringLiteral("2.9m"));
    const QCommandLineOption serialOption(
        QStringLiteral("serial"),
        QStringLiteral("Serial number (default ABC123); an empty one gives a reader without serial number."),
        QStringLiteral("serial"), QStringLiteral("ABC123"));
    const QCommandLineOption serialLineOption(
        QStringLiteral("serial-line"),
        QStringLiteral("The serial-number line of the ATI reply as given, instead of \"S/N <serial>\"; "
                       "\\t, \\r, \\n, \\\\ and \\xHH stand for those bytes."),
        QStringLiteral("text"));
    const QCommandLineOption stateOption(QStringLiteral("state"),
                                         QStringLiteral("Keep the committed settings in this file, across runs."),
                                         QStringLiteral("file"));
    const QCommandLineOption scanOption(
        QStringLiteral("scan"),
        QStringLiteral("A card identifier the reader reports after the program connects; repeat for more. "
                       "They are sent in turn, one every --scan-every milliseconds."),
        QStringLiteral("id"));
    const QCommandLineOption scanEveryOption(
        QStringLiteral("scan-every"),
        QStringLiteral("Milliseconds between scans (default 3000); 0 sends each identifier once."),
        QStringLiteral("ms"), QStringLiteral("3000"));
    const QCommandLineOption delayOption(
        QStringLiteral("reply-delay"), QStringLiteral("Answer every command after this many milliseconds (default 0)."),
        QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption keepWorkingOption(
        QStringLiteral("keep-working"),
        QStringLiteral("Keep uncommitted settings from one connection to the next, as a reader that is not "
                       "power cycled."));
    const QCommandLineOption silentAfterOption(
        QStringLiteral("silent-after"),
        QStringLiteral("Take the first set command that starts with this text (after \"AT\"), then answer nothing "
                       "until the next connection."),
        QStringLiteral("command"));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Print every received command to standard error."));
    parser.addOptions({firmwareOption, serialOption, serialLineOption, stateOption, scanOption, scanEveryOption,
                       delayOption, keepWorkingOption, silentAfterOption, logOption});
    // Prints the help or reports an unknown option and exits by itself, so the code below runs
    // only with options that parsed.
    parser.process(app);

    PtyReader reader(parser.value(firmwareOption), parser.value(serialOption));
    if (!reader.isOpen()) {
        std::fprintf(stderr, "vireo-emu: cannot create a pseudo-terminal: %s\n", qPrintable(reader.errorString()));
        return 1;
    }
    // isSet() tells an empty argument from an absent option, so an empty line can be given on
    // purpose.
    if (parser.isSet(serialLineOption))
        reader.setSerialLine(unescaped(parser.value(serialLineOption)));
    if (parser.isSet(stateOption))
        reader.model().setStateFile(parser.value(stateOption));
    reader.setReplyDelay(parser.value(delayOption).toInt());
    reader.engine().setKeepsWorking(parser.isSet(keepWorkingOption));
    if (parser.isSet(silentAfterOption))
        reader.setSilentAfter(parser.value(silentAfterOption));

    // The log lambdas hold a reference to this stream, so it must live until app.exec() returns.
    // Qt::endl flushes, which makes each command visible as it arrives.
    QTextStream err(stderr);
    if (parser.isSet(logOption)) {
        QObject::connect(&reader, &PtyReader::commandReceived, &app,
                         [&err](const QString &command) { err << "AT" << command << Qt::endl; });
        QObject::connect(&reader, &PtyReader::committed, &app, [&err] { err << "(settings committed)" << Qt::endl; });
        QObject::connect(&reader, &PtyReader::upgradeModeEntered, &app,
                         [&err] { err << "(upgrade mode: no more answers)" << Qt::endl; });
    }

    // Scans start once a program has connected ("ATH"), as a card held to a reader in use.
    const QStringList scans = parser.values(scanOption);
    const int scanEvery = parser.value(scanEveryOption).toInt();
    QTimer scanTimer;
    int nextScan = 0;
    QObject::connect(&scanTimer, &QTimer::timeout, &app, [&] {
        // With two identifiers and a positive interval, the third tick goes back to index 0 and
        // sends the first one again in the same tick. With an interval of 0 the third tick stops
        // the timer instead. nextScan then stays at 2, so a later connection starts the timer but
        // sends nothing more.
        if (nextScan >= scans.size()) {
            if (scanEvery <= 0) {
                scanTimer.stop();
                return;
            }
            nextScan = 0;
        }
        reader.injectCard(scans.at(nextScan++));
    });
    if (!scans.isEmpty()) {
        QObject::connect(&reader, &PtyReader::commandReceived, &app, [&](const QString &command) {
            // A further "H" while the timer runs does not restart its interval. The first card
            // follows one full interval after the connection; with --scan-every 0 the cards are
            // 1000 ms apart.
            if (command == QLatin1String("H") && !scanTimer.isActive())
                scanTimer.start(scanEvery > 0 ? scanEvery : 1000);
        });
    }

    QObject::connect(&reader, &PtyReader::hungUp, &app, &QCoreApplication::quit);
    // Installed before the path is printed, so whoever reads the path can send a signal at once
    // and still get an orderly exit.
    quitOnSignals(app);

    std::printf("%s\n", qPrintable(reader.slavePath()));
    // Standard output is buffered when it goes to a pipe. Without the flush, a parent process
    // waiting for the path would not see it while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
