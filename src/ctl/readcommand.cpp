// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl read: one reader's configuration as a profile, keys left out unless asked for.

#include "batch.h"
#include "commands.h"
#include "exitcodes.h"
#include "privatefile.h"
#include "resultline.h"
#include "selection.h"
#include "standardoutput.h"

// Turns one reader's reported settings into a JSON profile. The arguments and the output path are
// checked first, then the selection is narrowed to a single reader, and a Batch runs one ReaderJob
// in Read mode on it. The job's result supplies both the profile's source and its settings, and
// the serialised text goes to standard output or to the file named with -o. Each stage returns its
// own exit code on failure, so later stages can rely on what earlier ones established.
int runRead(const QStringList &arguments)
{
    CommandParser command(QStringLiteral("read"), QString(),
                          QStringLiteral("Reads a reader's configuration and prints it as a JSON profile, or saves "
                                         "it (mode 0600) with -o. The Mifare keys are left out unless "
                                         "--include-keys, which needs -o."));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("The reader: a serial number, hid:/cdc: plus one, a node, or the "
                                                   "window's display name. Needed when several are attached."),
                                    QStringLiteral("SEL"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Save the profile to <file> instead of printing it."),
                                    QStringLiteral("file"));
    const QCommandLineOption includeKeys(QStringLiteral("include-keys"),
                                         QStringLiteral("Put the Mifare keys into the profile (needs -o)."));
    command.parser.addOptions({device, output, includeKeys});
    // A status of 0 or more is a final exit code; a negative one means carry on. selectReaders()
    // below follows the same convention.
    const int status = command.parse(arguments, 0);
    if (status >= 0)
        return status;
    const bool withKeys = command.parser.isSet(includeKeys);
    const QString file = command.parser.value(output);
    // An empty name given to -o counts as no file. Past this check withKeys implies a file, which
    // is what keeps keys out of the standard output branch below.
    if (withKeys && file.isEmpty()) {
        printError(QStringLiteral("--include-keys needs -o FILE: keys never go to standard output"));
        return ExitCode::Usage;
    }
    // Every occurrence counts, so naming the same reader twice is refused too.
    if (command.parser.values(device).size() > 1) {
        printError(QStringLiteral("read takes one --device"));
        return ExitCode::Usage;
    }
    // Before any reader is asked: a profile that cannot be saved is not worth the exchange.
    const QString unsaveable = file.isEmpty() ? QString() : privateFileProblem(file);
    if (!unsaveable.isEmpty()) {
        printError(QStringLiteral("%1: %2").arg(file, unsaveable));
        return ExitCode::OutputFailed;
    }

    QList<ReaderEntry> selected;
    const bool chosen = command.parser.isSet(device);
    int selection = selectReaders(command.common(), command.parser.values(device), !chosen, &selected);
    if (selection >= 0)
        return selection;
    if (selected.size() > 1) {
        QStringList names;
        for (const ReaderEntry &entry : qAsConst(selected))
            names.append(displayName(entry));
        printError(QStringLiteral("several readers attached (%1); choose one with --device")
                       .arg(names.join(QStringLiteral(", "))));
        return ExitCode::Usage;
    }

    Batch batch;
    // The empty ReaderConfig is never used: in Read mode the job finishes in readDone(), before
    // planWrite() would look at a profile.
    batch.add(new ReaderJob(selected.first(), ReaderJob::Mode::Read, ReaderConfig(), jobOptions(command.common())));
    batch.run(nullptr);
    const JobResult &result = batch.jobs().first()->result();
    // Tested before the status, since an interrupted job is not Ok either and would otherwise be
    // reported as a reader failure.
    if (batch.wasInterrupted())
        return ExitCode::Interrupted;
    if (result.status != JobStatus::Ok) {
        printError(QStringLiteral("%1: %2").arg(displayName(result.entry), result.reason));
        return ExitCode::ReaderFailed;
    }

    Profile profile;
    // Taken from the result, not from `selected`: a serial reader listed without a serial number
    // gets it only during the job, in takeIdentity().
    profile.source = profileSource(result.entry.link, result.entry.serial, result.firmwareText,
                                   QStringLiteral("vireoctl " VIREOCTL_VERSION));
    profile.settings = result.config;
    if (profile.hasKeys() && !withKeys)
        printWarning(QStringLiteral("the Mifare keys are left out (--include-keys -o FILE keeps them)"));
    const QByteArray json = serialiseProfile(profile, withKeys);
    if (file.isEmpty()) {
        StandardOutput::write(json);
        return StandardOutput::finishOutput(ExitCode::Success, StandardOutput::Output::Product);
    }
    QString error;
    if (!writePrivateFile(file, json, &error)) {
        printError(QStringLiteral("%1: %2").arg(file, error));
        return ExitCode::ReaderFailed;
    }
    return ExitCode::Success;
}
