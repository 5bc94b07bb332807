// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readerjob.h"

#include <QList>
#include <QObject>

#include <functional>

// Several reader jobs at once on the one thread: the serial ports are event driven and the
// HID polls never block, so a slow or failing reader holds up no other.
class Batch : public QObject
{
    Q_OBJECT

public:
    using ResultHandler = std::function<void(const JobResult &)>;

    explicit Batch(QObject *parent = nullptr);

    // The batch owns the job.
    void add(ReaderJob *job);
    // Starts every job and returns when all have finished; `onResult` sees each as it ends.
    // SIGINT, SIGTERM and SIGHUP stop every job still running, without its commit; after an
    // interrupt in an earlier phase no job starts.
    void run(const ResultHandler &onResult);

    bool wasInterrupted() const { return m_interrupted; }
    const QList<ReaderJob *> &jobs() const { return m_jobs; }

private:
    QList<ReaderJob *> m_jobs;
    bool m_interrupted = false;
};

// The exit status of a batch: interrupted 130, any reader failed, refused or interrupted 1,
// else 0. checkExitCode: the same, except 4 when a reader differs.
int batchExitCode(const Batch &batch);
int checkExitCode(const Batch &batch);
