// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "discovery.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class ProvisionJournal;
class ReaderMonitor;

// What provisioning one reader came to: its result line as `vireoctl` prints it, and the
// firmware it found (empty when it never got that far).
struct ProvisionOutcome
{
    bool ok = false;
    QString line;
    QString firmware;
};

// Called exactly once per started provisioning, at once or later from the event loop.
using ProvisionDone = std::function<void(const ProvisionOutcome &)>;
// Starts provisioning one reader with the profile; a reader job satisfies it.
using ProvisionStart = std::function<void(const ReaderEntry &, ProvisionDone)>;

// `vireoctl watch`: every reader the monitor reports gets the profile once. A serial number the
// journal knows as done is skipped, and so is a node already handled while it stays plugged.
// Readers are provisioned one after another unless concurrency is allowed; after the limit of
// results, finished() gives the exit code: 0 when every reader succeeded, 1 when any failed.
class Watcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int exitOk = 0;
    static constexpr int exitFailed = 1;

    // `journal` may be null (no --journal): done serials are then remembered for this run only.
    Watcher(ReaderMonitor *monitor, ProvisionJournal *journal, ProvisionStart provision, QObject *parent = nullptr);

    // Stop after this many results (--count N); 0 watches until stopped from outside.
    void setLimit(int count) { m_limit = count; }
    // Provision readers side by side rather than queueing them.
    void setConcurrent(bool concurrent) { m_concurrent = concurrent; }
    // What the journal records of the profile: its file name and ProvisionJournal::profileDigest().
    void setProfile(const QString &fileName, const QString &digest);

    int results() const { return m_results; }
    int exitCode() const { return m_anyFailed ? exitFailed : exitOk; }
    bool isFinished() const { return m_finished; }

signals:
    // A reader's result line, for standard output.
    void resultLine(const QString &line);
    // Why a reader was skipped, or what went wrong with the journal, for standard error.
    void message(const QString &text);
    // The limit is reached and no provisioning is running any more.
    void finished(int exitCode);

private:
    void onAdded(const ReaderEntry &entry);
    void onRemoved(const QString &node);
    void startWaiting();
    void onDone(const ReaderEntry &entry, const ProvisionOutcome &outcome);
    bool limitTaken() const;

    ProvisionJournal *m_journal = nullptr;
    ProvisionStart m_provision;
    int m_limit = 0;
    bool m_concurrent = false;
    QString m_profileName;
    QString m_profileDigest;

    QList<ReaderEntry> m_waiting;
    QList<ReaderEntry> m_running;
    // Nodes taken on while they stay plugged; serial numbers done in this run.
    QSet<QString> m_handledNodes;
    QSet<QString> m_doneSerials;
    int m_results = 0;
    bool m_anyFailed = false;
    bool m_finished = false;
    bool m_starting = false;
};
