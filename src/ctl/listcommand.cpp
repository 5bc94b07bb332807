// SPDX-License-Identifier: GPL-3.0-or-later
// vireoctl list: every attached reader with what its firmware says it is.

#include "batch.h"
#include "commands.h"
#include "exitcodes.h"
#include "nodeaccess.h"
#include "readeropen.h"
#include "resultline.h"
#include "selection.h"
#include "selector.h"
#include "standardoutput.h"

// Identifies the attached readers in one batch and prints one line for each. A reader whose node
// may not be opened gets a ready-made result instead of a job. The two lists are filled in step,
// so an index means the same reader in both and the output keeps enumeration order, whichever job
// ends first.
int runList(const QStringList &arguments)
{
    CommandParser command(QStringLiteral("list"), QString(),
                          QStringLiteral("Lists every attached reader on both links: link, node, serial number, "
                                         "firmware, model and capabilities. Readers this user may not open are "
                                         "listed with the reason."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("One JSON object per line."));
    command.parser.addOption(json);
    const int status = command.parse(arguments, 0);
    if (status >= 0)
        return status;

    const QList<ReaderEntry> entries = attachedReaders(command.common().ports);
    // No output at all would look like a failure; none attached is an answer, not an error.
    if (entries.isEmpty())
        printError(QStringLiteral("no reader attached"));
    Batch batch;
    QList<JobResult> results;
    QList<ReaderJob *> jobs;
    for (const ReaderEntry &entry : entries) {
        const QString hint = permissionHint(ReaderOpen::nodePath(entry.node));
        if (!hint.isEmpty()) {
            JobResult denied;
            denied.entry = entry;
            denied.reason = hint;
            results.append(denied);
            // The null keeps the lists aligned: with a denied reader first and an openable one
            // second, jobs holds null and a job, and the print loop takes results[0], then
            // jobs[1]->result().
            jobs.append(nullptr);
            continue;
        }
        auto *job = new ReaderJob(entry, ReaderJob::Mode::Identify, ReaderConfig(), jobOptions(command.common()));
        batch.add(job);
        results.append(JobResult());
        jobs.append(job);
    }
    batch.run(nullptr);

    for (int i = 0; i < results.size(); ++i)
        StandardOutput::write(listLine(jobs[i] ? jobs[i]->result() : results[i], command.parser.isSet(json)));
    // A reader that was denied or could not be identified still leaves the status passed on here
    // at 0; only an interrupt makes it 130.
    return StandardOutput::finishOutput(batch.wasInterrupted() ? ExitCode::Interrupted : ExitCode::Success,
                                        StandardOutput::Output::Product);
}
