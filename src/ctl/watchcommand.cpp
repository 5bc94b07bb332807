// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl watch: every reader plugged in while it runs gets the profile once, as write gives it.

#include "commands.h"
#include "exitcodes.h"
#include "interrupt.h"
#include "profilefile.h"
#include "provisionjournal.h"
#include "readerjob.h"
#include "readermonitor.h"
#include "resultline.h"
#include "selection.h"
#include "standardoutput.h"
#include "uncommittedrecord.h"
#include "watcher.h"

#include <QEventLoop>
#include <QFile>
#include <QPointer>

#include <memory>

// Connects a ReaderMonitor, a Watcher and one ReaderJob per new reader, and runs them in a local
// event loop. The monitor reports a reader, the Watcher decides whether to take it and calls back
// here to start a job, and the job's outcome returns to the Watcher, which records it and hands
// back the line to print. The loop ends when the --count limit is reached or a signal comes. The
// handlers refer to local variables of this function, so the order of declaration matters.
int runWatch(const QStringList &arguments)
{
    CommandParser command(QStringLiteral("watch"), QStringLiteral("PROFILE..."),
                          QStringLiteral("Waits for readers to be plugged in and gives each the profiles once, "
                                         "as write does: one result line per reader. Readers attached before it "
                                         "starts are left alone. With --journal, readers done in earlier runs are "
                                         "skipped. Exit status 0 when every reader succeeded."));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("Stop after N readers (default 0: until interrupted)."),
                                   QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption journalOption(
        QStringLiteral("journal"),
        QStringLiteral("Remember the readers done in this file (JSON Lines, never keys) and skip them."),
        QStringLiteral("FILE"));
    const QCommandLineOption strict = strictOption();
    const QCommandLineOption json = jsonResultsOption();
    command.parser.addOptions({count, journalOption, strict, json});
    const int status = command.parse(arguments, CommandParser::OneOrMore);
    if (status >= 0)
        return status;
    int limit = 0;
    if (!readCount(command.parser, count, &limit))
        return ExitCode::Usage;
    // The command's own name is the first positional argument: `watch a b` gives the profiles a
    // and b.
    const QStringList profilePaths = command.parser.positionalArguments().mid(1);
    Profile profile;
    const int loaded = loadProfileFiles(profilePaths, &profile);
    if (loaded >= 0)
        return loaded;

    // Stays null without --journal, which the Watcher accepts. Declared before the Watcher, which
    // keeps only the bare pointer, so that it outlives it.
    std::unique_ptr<ProvisionJournal> journal;
    if (command.parser.isSet(journalOption)) {
        journal = std::make_unique<ProvisionJournal>(command.parser.value(journalOption));
        QString error;
        if (!journal->load(&error)) {
            printError(QStringLiteral("%1: %2").arg(journal->path(), error));
            return ExitCode::Usage;
        }
        for (const QString &problem : journal->problems())
            printWarning(problem);
    }

    ReaderMonitor monitor;
    if (!monitor.start()) {
        printError(QStringLiteral("cannot watch for readers: %1").arg(monitor.errorString()));
        return ExitCode::ReaderFailed;
    }

    // The jobs share this one record through the pointer in their options, so it has to live as
    // long as they run.
    UncommittedRecord record;
    JobOptions options = jobOptions(command.common());
    options.strict = command.parser.isSet(strict);
    options.record = &record;
    const bool asJson = command.parser.isSet(json);
    QList<QPointer<ReaderJob>> running;
    InterruptWatch *interrupt = InterruptWatch::instance();
    Watcher watcher(&monitor, journal.get(), [&](const ReaderEntry &entry, ProvisionDone done) {
        auto *job = new ReaderJob(entry, ReaderJob::Mode::Write, profile.settings, options);
        running.append(job);
        // Connected before start(), so that a job that ends at once is not missed. `done` is
        // copied, as it is called long after this callback has returned.
        QObject::connect(job, &ReaderJob::finished, job, [job, done, asJson, &running] {
            const JobResult &result = job->result();
            running.removeAll(job);
            warnSkipped(result);
            // A reader that already had the settings counts as done too, and is skipped when it is
            // plugged in again.
            const bool provisioned = result.status == JobStatus::Changed || result.status == JobStatus::Unchanged;
            // Runs Watcher::onDone(), which writes the journal, emits the line and may emit
            // finished(), all before this returns.
            done({provisioned, QString::fromUtf8(resultLine(result, asJson)), result.firmwareText});
            // The job is still emitting its own signal here, and `result` refers into it, so it is
            // deleted later from the event loop.
            job->deleteLater();
        });
        job->start();
    });
    // Failed readers count towards the limit too. With --count 3 and three jobs running, a fourth
    // reader is turned away even if one of the three then fails.
    watcher.setLimit(limit);
    watcher.setConcurrent(true);
    watcher.setProfile(profilesName(profilePaths), ProvisionJournal::profileDigest(profile));

    // A pipe's reader (a script, a log) sees each reader as it is done, not at exit.
    QObject::connect(&watcher, &Watcher::resultLine, &watcher,
                     [](const QString &line) { StandardOutput::write(line.toUtf8()); });
    QObject::connect(&watcher, &Watcher::message, &watcher, [](const QString &text) { printWarning(text); });

    QEventLoop loop;
    int exitCode = ExitCode::Success;
    // Emitted only when a limit is set; without --count the loop runs until a signal.
    QObject::connect(&watcher, &Watcher::finished, &loop, [&loop, &exitCode](int code) {
        exitCode = code;
        loop.quit();
    });
    bool interrupted = false;
    const auto stopJobs = [&] {
        interrupted = true;
        // Jobs still running stop without their commit; their results still reach the journal.
        const auto jobs = running;
        // Goes through a copy, because a job that finishes inside interrupt() takes itself off
        // `running`.
        for (const QPointer<ReaderJob> &job : jobs) {
            if (job)
                job->interrupt();
        }
        loop.quit();
    };
    QObject::connect(interrupt, &InterruptWatch::interrupted, &loop, stopJobs);
    // Tested after connecting: a signal that came earlier has already been announced, and the loop
    // would wait without hearing of it.
    if (interrupt->isInterrupted())
        return StandardOutput::finishOutput(ExitCode::Interrupted);
    printWarning(QStringLiteral("waiting for readers to be plugged in (Ctrl-C stops)"));
    loop.exec();
    // An interrupt wins over the Watcher's own code, even if the limit was reached as well.
    return StandardOutput::finishOutput(interrupted ? ExitCode::Interrupted : exitCode);
}
