// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection.h"

#include "batch.h"
#include "exitcodes.h"
#include "interrupt.h"
#include "selector.h"

#include <algorithm>

JobOptions jobOptions(const CommonOptions &common)
{
    JobOptions options;
    options.hidPolicy.pollIntervalMs = common.pollMs;
    options.hidPolicy.replyPolls = std::max(1, common.replyTimeoutMs / common.pollMs);
    if (common.replyTimeoutGiven)
        options.serialReplyTimeoutMs = common.replyTimeoutMs;
    options.timeoutMs = common.timeoutS * 1000;
    return options;
}

void identifyUnknown(QList<ReaderEntry> &entries, const JobOptions &options)
{
    Batch batch;
    QList<int> indexes;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].link == Link::CdcAt && entries[i].serial.isEmpty()) {
            batch.add(new ReaderJob(entries[i], ReaderJob::Mode::Identify, ReaderConfig(), options));
            // Job j belongs to entry indexes[j]; the loop after the run relies on this pairing to
            // put each serial number back.
            indexes.append(i);
        }
    }
    if (indexes.isEmpty())
        return;
    batch.run(nullptr);
    for (int j = 0; j < indexes.size(); ++j)
        entries[indexes[j]].serial = batch.jobs()[j]->result().entry.serial;
}

int selectReaders(const CommonOptions &common, const QStringList &selectors, bool all, QList<ReaderEntry> *selected)
{
    QList<ReaderEntry> entries = attachedReaders(common.ports);
    if (all) {
        *selected = entries;
        if (entries.isEmpty()) {
            printError(QStringLiteral("no reader attached"));
            return ExitCode::NoReader;
        }
        return -1;
    }
    QList<Selector> parsed;
    bool needSerials = false;
    for (const QString &text : selectors) {
        parsed.append(Selector(text));
        needSerials = needSerials || parsed.last().needsSerial();
    }
    if (needSerials) {
        identifyUnknown(entries, jobOptions(common));
        // Stopped while the readers told who they are: the command goes no further.
        if (InterruptWatch::instance()->isInterrupted())
            return ExitCode::Interrupted;
    }
    selected->clear();
    for (const Selector &selector : qAsConst(parsed)) {
        QList<ReaderEntry> matching;
        for (const ReaderEntry &entry : qAsConst(entries)) {
            if (selector.matches(entry))
                matching.append(entry);
        }
        if (matching.isEmpty()) {
            printError(QStringLiteral("no reader matches \"%1\"").arg(selector.text()));
            return ExitCode::NoReader;
        }
        if (matching.size() > 1) {
            QStringList names;
            for (const ReaderEntry &entry : qAsConst(matching))
                names.append(displayName(entry));
            printError(QStringLiteral("\"%1\" matches several readers: %2; name one with hid:, cdc: or its node")
                           .arg(selector.text(), names.join(QStringLiteral(", "))));
            return ExitCode::Usage;
        }
        if (!selected->contains(matching.first()))
            selected->append(matching.first());
    }
    return -1;
}
