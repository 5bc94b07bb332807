// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl scan: the cards the readers output, a line each as they come.

#include "commands.h"
#include "ctllog.h"
#include "exitcodes.h"
#include "interrupt.h"
#include "resultline.h"
#include "scanner.h"
#include "selection.h"
#include "standardoutput.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>
#include <vector>

int runScan(const QStringList &arguments)
{
    CommandParser command(QStringLiteral("scan"), QString(),
                          QStringLiteral("Prints each card the chosen readers output, a line as it comes: serial, "
                                         "link, identifier, time. Serial readers send their cards as lines; a HID "
                                         "reader's keystrokes are taken from its keyboard device for this program "
                                         "alone while it runs. Stops after --count cards, after --timeout seconds "
                                         "(here no limit unless given), or at Ctrl-C: exit status 0; 1 when a reader "
                                         "failed."));
    const QCommandLineOption device = devicesOption(QStringLiteral("Without it, every reader."));
    const QCommandLineOption all = allOption(QStringLiteral("Every attached reader (the default)."));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("Stop after N cards (default 0: no limit)."),
                                   QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption json = jsonResultsOption();
    command.parser.addOptions({device, all, count, json});
    const int status = command.parse(arguments, 0);
    if (status >= 0)
        return status;
    if (command.parser.isSet(device) && command.parser.isSet(all)) {
        printError(QStringLiteral("scan takes --device SEL (repeatable) or --all, not both"));
        return ExitCode::Usage;
    }
    int limit = 0;
    if (!readCount(command.parser, count, &limit))
        return ExitCode::Usage;
    // The common --timeout bounds a whole scan only when it is given.
    const int timeLimit = command.parser.isSet(QStringLiteral("timeout")) ? command.common().timeoutS : 0;
    QList<ReaderEntry> selected;
    const int selection =
        selectReaders(command.common(), command.parser.values(device), !command.parser.isSet(device), &selected);
    if (selection >= 0)
        return selection;

    const bool asJson = command.parser.isSet(json);
    const JobOptions options = jobOptions(command.common());
    std::vector<std::unique_ptr<Scanner>> scanners;
    int listening = 0;
    int cards = 0;
    bool readerFailed = false;
    const auto stopAll = [&] {
        for (const std::unique_ptr<Scanner> &scanner : scanners)
            scanner->stop();
        QCoreApplication::exit(0);
    };
    for (const ReaderEntry &entry : qAsConst(selected)) {
        auto scanner = std::make_unique<Scanner>(entry, options.serialReplyTimeoutMs);
        Scanner *s = scanner.get();
        QObject::connect(s, &Scanner::cardScanned, s, [&, s](const QString &id, bool incomplete) {
            StandardOutput::write(cardLine(s->entry(), id, incomplete, asJson));
            if (limit > 0 && ++cards >= limit)
                stopAll();
        });
        QObject::connect(s, &Scanner::failed, s, [&, s](const QString &reason) {
            printError(QStringLiteral("%1: %2").arg(displayName(s->entry()), reason));
            readerFailed = true;
            s->stop();
            if (--listening == 0)
                stopAll();
        });
        if (s->start()) {
            ++listening;
        } else {
            printError(QStringLiteral("%1: %2").arg(displayName(entry), s->errorString()));
            readerFailed = true;
        }
        scanners.push_back(std::move(scanner));
    }
    if (listening > 0) {
        QObject::connect(InterruptWatch::instance(), &InterruptWatch::interrupted, qApp, stopAll);
        if (timeLimit > 0)
            QTimer::singleShot(timeLimit * 1000, qApp, stopAll);
        qCInfo(vireoCtl).noquote() << "listening to" << listening << "reader(s)";
        QCoreApplication::exec();
    }
    return StandardOutput::finishOutput(readerFailed ? ExitCode::ReaderFailed : ExitCode::Success,
                                        StandardOutput::Output::Product);
}
