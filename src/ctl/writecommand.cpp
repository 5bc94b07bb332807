// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl write: a profile onto one or more readers at once, one result line each.

#include "batch.h"
#include "commands.h"
#include "exitcodes.h"
#include "profilefile.h"
#include "resultline.h"
#include "selection.h"
#include "standardoutput.h"

// Applies one profile to the selected readers through a Batch of ReaderJobs in Write mode that
// share the same settings and options. Arguments, selection options and the profile are checked
// before any reader is looked for, so a mistake in them ends the command with no job made. Each
// result is printed as a line of its own, and the exit status is drawn from the batch as a whole.
int runWrite(const QStringList &arguments)
{
    CommandParser command(QStringLiteral("write"), QStringLiteral("FILE"),
                          QStringLiteral("Applies the profile FILE to the chosen readers, all at once: each is read, "
                                         "given the profile's settings over its own, committed, read back and "
                                         "compared. One result line per reader; exit status 0 only if every reader "
                                         "succeeded."));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("A reader: a serial number, hid:/cdc: plus one, a node, or the "
                                                   "window's display name; repeatable."),
                                    QStringLiteral("SEL"));
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("Every attached reader."));
    const QCommandLineOption strict = strictOption();
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("Read and plan; write nothing."));
    const QCommandLineOption json = jsonResultsOption();
    command.parser.addOptions({device, all, strict, dryRun, json});
    const int status = command.parse(arguments, 1);
    if (status >= 0)
        return status;
    // Equal means both or neither was given, and either case is refused: the readers are named one
    // by one or taken all together, never by default.
    if (command.parser.isSet(device) == command.parser.isSet(all)) {
        printError(QStringLiteral("write needs --device SEL (repeatable) or --all"));
        return ExitCode::Usage;
    }
    Profile profile;
    // Index 0 holds the command's name, so FILE is at 1; parse() was told to expect one argument,
    // so it is there.
    const int loaded = loadProfileFile(command.parser.positionalArguments().at(1), &profile);
    if (loaded >= 0)
        return loaded;

    QList<ReaderEntry> selected;
    const int selection =
        selectReaders(command.common(), command.parser.values(device), command.parser.isSet(all), &selected);
    if (selection >= 0)
        return selection;

    JobOptions options = jobOptions(command.common());
    options.strict = command.parser.isSet(strict);
    // A dry run goes through the same jobs in the same mode; only this option tells them to plan
    // without writing.
    options.dryRun = command.parser.isSet(dryRun);
    Batch batch;
    for (const ReaderEntry &entry : qAsConst(selected))
        batch.add(new ReaderJob(entry, ReaderJob::Mode::Write, profile.settings, options));
    const bool asJson = command.parser.isSet(json);
    batch.run([asJson](const JobResult &result) {
        // The warnings about skipped settings come before the reader's result line and apart from
        // it, so the line keeps its form for scripts.
        warnSkipped(result);
        StandardOutput::write(resultLine(result, asJson));
    });
    return StandardOutput::finishOutput(batchExitCode(batch));
}
