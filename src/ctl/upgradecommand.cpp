// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl upgrade: the window's Upgrade for one reader or many, asked for in so many words.

#include "batch.h"
#include "commands.h"
#include "exitcodes.h"
#include "resultline.h"
#include "selection.h"
#include "standardoutput.h"

// Puts the chosen readers in upgrade mode through a Batch of one ReaderJob each and prints a
// result line per job. The checks run from cheap to costly: the arguments, then the selection
// options, then --yes, and only then the search for readers, so a refused call never gets as far
// as a job. The exit status comes from the whole batch once it has run.
int runUpgrade(const QStringList &arguments)
{
    CommandParser command(QStringLiteral("upgrade"), QString(),
                          QStringLiteral("Sends the upgrade command to the chosen readers, all at once. A reader in "
                                         "upgrade mode leaves its link and does nothing else until new firmware is "
                                         "flashed onto it, so --yes is needed. One result line per reader; exit "
                                         "status 0 only if every reader was sent the command."));
    const QCommandLineOption device = devicesOption();
    const QCommandLineOption all = allOption();
    const QCommandLineOption yes(QStringLiteral("yes"),
                                 QStringLiteral("Put the readers in upgrade mode: they leave the link until flashed."));
    const QCommandLineOption json = jsonResultsOption();
    command.parser.addOptions({device, all, yes, json});
    const int status = command.parse(arguments, 0);
    // A negative status means go on; 0 is an exit status as well, so the test is not for non-zero.
    // selectReaders() below keeps the same convention.
    if (status >= 0)
        return status;
    if (!oneSelection(command.parser, QStringLiteral("upgrade")))
        return ExitCode::Usage;
    if (!command.parser.isSet(yes)) {
        printError(QStringLiteral("upgrade needs --yes: a reader in upgrade mode leaves the link until new firmware "
                                  "is flashed onto it"));
        return ExitCode::Usage;
    }
    QList<ReaderEntry> selected;
    const int selection =
        selectReaders(command.common(), command.parser.values(device), command.parser.isSet(all), &selected);
    if (selection >= 0)
        return selection;

    Batch batch;
    // The jobs get an empty ReaderConfig, because this command takes no profile to send.
    for (const ReaderEntry &entry : qAsConst(selected))
        batch.add(new ReaderJob(entry, ReaderJob::Mode::Upgrade, ReaderConfig(), jobOptions(command.common())));
    const bool asJson = command.parser.isSet(json);
    batch.run([asJson](const JobResult &result) { StandardOutput::write(resultLine(result, asJson)); });
    return StandardOutput::finishOutput(batchExitCode(batch));
}
