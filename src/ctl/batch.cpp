// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch.h"

#include "exitcodes.h"
#include "interrupt.h"

#include <QEventLoop>

// Runs a set of reader jobs side by side on one event loop and reduces their results to one exit
// status. Jobs are handed over with add() and started together by run(), and batchExitCode() reads
// their results once run() has returned. Job endings and interrupts both arrive as signals, and
// the last job to finish ends the loop.
Batch::Batch(QObject *parent) : QObject(parent) {}

void Batch::add(ReaderJob *job)
{
    job->setParent(this);
    m_jobs.append(job);
}

void Batch::run(const ResultHandler &onResult)
{
    QEventLoop loop;
    InterruptWatch *watch = InterruptWatch::instance();
    int running = m_jobs.size();
    const auto interruptAll = [this] {
        m_interrupted = true;
        for (ReaderJob *job : qAsConst(m_jobs))
            job->interrupt();
    };
    const QMetaObject::Connection onInterrupt = connect(watch, &InterruptWatch::interrupted, this, interruptAll);
    for (ReaderJob *job : qAsConst(m_jobs)) {
        connect(job, &ReaderJob::finished, this, [job, &running, &loop, &onResult] {
            if (onResult)
                onResult(job->result());
            if (--running == 0)
                loop.quit();
        });
    }
    // Interrupted in an earlier phase (an identification, say): nothing is started at all.
    if (watch->isInterrupted())
        interruptAll();
    // A job may finish inside start() (a node that cannot be opened); the loop runs only
    // while some are left.
    for (ReaderJob *job : qAsConst(m_jobs)) {
        if (!m_interrupted)
            job->start();
    }
    if (running > 0)
        loop.exec();
    // A signal taken during a wait outside the loop (another run's lock) is noted, not yet
    // delivered, when its job ends the batch.
    if (watch->isInterrupted())
        m_interrupted = true;
    disconnect(onInterrupt);
    for (ReaderJob *job : qAsConst(m_jobs))
        disconnect(job, &ReaderJob::finished, this, nullptr);
}

namespace {

bool succeeded(JobStatus status)
{
    return status == JobStatus::Ok || status == JobStatus::Changed || status == JobStatus::Unchanged ||
           status == JobStatus::Differs;
}

} // namespace

int batchExitCode(const Batch &batch)
{
    if (batch.wasInterrupted())
        return ExitCode::Interrupted;
    for (const ReaderJob *job : batch.jobs()) {
        if (!succeeded(job->result().status))
            return ExitCode::ReaderFailed;
    }
    return ExitCode::Success;
}

int checkExitCode(const Batch &batch)
{
    const int status = batchExitCode(batch);
    if (status != ExitCode::Success)
        return status;
    for (const ReaderJob *job : batch.jobs()) {
        if (job->result().status == JobStatus::Differs)
            return ExitCode::Differs;
    }
    return ExitCode::Success;
}
