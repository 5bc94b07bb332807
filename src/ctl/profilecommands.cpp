// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl write and check: one or more profiles laid over each other, onto or against the
// chosen readers at once, one result line each.

#include "batch.h"
#include "commands.h"
#include "exitcodes.h"
#include "profilefile.h"
#include "resultline.h"
#include "selection.h"
#include "standardoutput.h"
#include "uncommittedrecord.h"

namespace {

// Carries out both write and check; the mode decides the help text, the extra options and how
// results become an exit status. The stages run in order and each can end the command: options,
// profiles, choice of readers, then the jobs. A bad option or profile therefore ends the run
// before any reader is looked up. All jobs share one set of combined settings and one set of
// options, and report through a single callback.
int runProfileJobs(const QStringList &arguments, ReaderJob::Mode mode)
{
    const bool writing = mode == ReaderJob::Mode::Write;
    const QString name = writing ? QStringLiteral("write") : QStringLiteral("check");
    CommandParser command(
        name, QStringLiteral("PROFILE..."),
        writing ? QStringLiteral("Applies the profiles to the chosen readers, all at once, a later profile's settings "
                                 "over an earlier one's (- is standard input). Each reader is read; one that already "
                                 "holds every setting is left alone (UNCHANGED), the others are written, committed, "
                                 "read back and compared (CHANGED). One result line per reader; exit status 0 only "
                                 "if every reader succeeded.")
                : QStringLiteral("Reads the chosen readers and compares them with the profiles, a later profile's "
                                 "settings over an earlier one's (- is standard input); never writes. One result line "
                                 "per reader, UNCHANGED or DIFFERS with what differs; exit status 0 when every reader "
                                 "holds the profile, 4 when one differs, 1 when one failed."));
    const QCommandLineOption device = devicesOption();
    const QCommandLineOption all = allOption();
    const QCommandLineOption strict = strictOption();
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("Read and compare; write nothing (DIFFERS or UNCHANGED)."));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Write and commit even a reader that holds the profile."));
    const QCommandLineOption json = jsonResultsOption();
    // A fleet's workstations without a reader are hosts in order, not failures.
    const QCommandLineOption allowNone(QStringLiteral("allow-none"),
                                       QStringLiteral("With --all: no reader attached is no failure (exit status 0, "
                                                      "nothing done)."));
    command.parser.addOptions({device, all, allowNone, strict, json});
    // Added for write only, so check rejects --dry-run and --force as unknown options.
    if (writing)
        command.parser.addOptions({dryRun, force});
    const int status = command.parse(arguments, CommandParser::OneOrMore);
    // parse(), loadProfileFiles() and selectReaders() share one convention: -1 means go on, and a
    // value from 0 up is the exit status to return.
    if (status >= 0)
        return status;
    if (!oneSelection(command.parser, name))
        return ExitCode::Usage;
    if (command.parser.isSet(allowNone) && !command.parser.isSet(all)) {
        printError(QStringLiteral("--allow-none goes with --all: readers named with --device must be there"));
        return ExitCode::Usage;
    }
    Profile profile;
    // The first positional argument is the command word itself, so mid(1) leaves the profiles:
    // "write a.json b.json" gives a.json and b.json.
    const int loaded = loadProfileFiles(command.parser.positionalArguments().mid(1), &profile);
    if (loaded >= 0)
        return loaded;

    QList<ReaderEntry> selected;
    const int selection =
        selectReaders(command.common(), command.parser.values(device), command.parser.isSet(all), &selected);
    // Has to come before the general test below, which would return 3: with --all --allow-none and
    // nothing attached, the command ends with 0 here.
    if (selection == ExitCode::NoReader && command.parser.isSet(allowNone))
        return ExitCode::Success;
    if (selection >= 0)
        return selection;

    // The jobs receive this object's address through the options. Declared before the batch, it is
    // destroyed after it and so outlives the run.
    UncommittedRecord record;
    JobOptions options = jobOptions(command.common());
    options.strict = command.parser.isSet(strict);
    // The mode is tested first because isSet() on an option that was never added to the parser
    // logs a warning; for check both flags simply stay false.
    options.dryRun = writing && command.parser.isSet(dryRun);
    options.force = writing && command.parser.isSet(force);
    options.record = &record;
    Batch batch;
    for (const ReaderEntry &entry : qAsConst(selected))
        batch.add(new ReaderJob(entry, mode, profile.settings, options));
    const bool asJson = command.parser.isSet(json);
    // Warnings about a result go out before its line, so they precede the line they belong to.
    batch.run([asJson](const JobResult &result) {
        warnSkipped(result);
        StandardOutput::write(resultLine(result, asJson));
    });
    // check has its own mapping because a reader that differs is an answer with its own status
    // there, 4, apart from the 1 of a failed reader.
    return StandardOutput::finishOutput(writing ? batchExitCode(batch) : checkExitCode(batch));
}

} // namespace

int runWrite(const QStringList &arguments)
{
    return runProfileJobs(arguments, ReaderJob::Mode::Write);
}

int runCheck(const QStringList &arguments)
{
    return runProfileJobs(arguments, ReaderJob::Mode::Check);
}
