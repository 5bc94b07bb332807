// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "discovery.h"
#include "hidsession.h"
#include "nodelock.h"
#include "profile.h"
#include "uncommittedrecord.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVersionNumber>

class CdcAtSession;
class QSerialPort;

// Ok: a read or an identification. A write is Changed or Unchanged; a check or a dry run
// Unchanged or Differs.
enum class JobStatus { Ok, Changed, Unchanged, Differs, Failed, Refused, Interrupted };

// One setting the profile would change: its value on the reader and in the profile (undefined
// when the reader did not report it).
struct SettingChange
{
    Setting setting;
    QJsonValue before;
    QJsonValue after;
};

// What became of one reader.
struct JobResult
{
    ReaderEntry entry; // the serial number filled in once a serial reader told it
    QString firmwareText;
    QVersionNumber firmware;
    JobStatus status = JobStatus::Failed;
    QString reason;                 // why it failed or was refused; a note on success (dry run)
    QStringList skipped;            // settings left out, each with why
    QStringList differs;            // settings whose read-back differs from what was written
    QVector<SettingChange> changes; // what the profile changes, in the form's order
    bool mayBeUncommitted = false;  // a write before may have left settings uncommitted
    ReaderConfig config;            // read: what the reader has; write: the read-back
    Settings written;               // what the write sent from the profile
    qint64 elapsedMs = 0;
};

struct JobOptions
{
    HidSession::Policy hidPolicy{5, 100}; // 5 ms polls, 500 ms for an answer
    int serialReplyTimeoutMs = 1000;      // a serial reader's time for its first reply line
    int timeoutMs = 30000;                // the whole job
    bool strict = false;                  // refuse a reader that would skip a setting
    bool dryRun = false;                  // read and plan only
    bool force = false;                   // write and commit even a reader that holds the profile
    // Where readers with settings that may be uncommitted are noted; none: nothing is noted.
    UncommittedRecord *record = nullptr;
};

// One reader, one task: open it, read it, and for a write plan the profile over what it has,
// compare, and unless nothing would change write that fixed configuration, commit, read back
// and compare again. A check stops after the first comparison. It emits finished() once
// and closes the reader before; a failure, time-out or unplug ends this job alone.
// Identify stops as soon as the reader has told its firmware (and serial number).
class ReaderJob : public QObject
{
    Q_OBJECT

public:
    // Upgrade: the upgrade command alone, as soon as the reader is open.
    enum class Mode { Identify, Read, Write, Check, Upgrade };

    ReaderJob(const ReaderEntry &entry, Mode mode, const ReaderConfig &profile, const JobOptions &options,
              QObject *parent = nullptr);
    ~ReaderJob() override;

    void start();
    // Stops at once without the commit still to come (SIGINT, SIGTERM).
    void interrupt();

    bool isFinished() const { return m_finished; }
    const JobResult &result() const { return m_result; }

signals:
    void finished();

private:
    // A write waits until no other job writes the same reader, then opens it.
    void openWhenClaimed();
    bool open();
    bool openHid();
    bool openCdc();
    // Tries openWhenClaimed() again in a moment (a claim or a port another program holds).
    void retryOpenSoon();
    void connectSession();
    void readDone();
    void planWrite();
    // What the plan's values change on the reader as it was read.
    void noteChanges(const ProfilePlan &plan);
    // How the record of uncommitted readers names this one.
    QString recordKey() const;
    bool noteUncommitted(bool noted);
    void compareReadBack();
    void linkFailed(LinkFailure failure);
    void finish(JobStatus status, const QString &reason = QString());
    void takeIdentity();
    // Ends the job as refused when the serial number is none a reader can have.
    bool refusedForSerial();
    ReaderSession *session() const;
    HostInterface currentInterface() const;

    Mode m_mode;
    ReaderConfig m_profile;
    JobOptions m_options;
    JobResult m_result;
    // The exchange the session runs or ran last, as its state says, and whether the write has
    // been committed (the read that follows is the read-back).
    ReaderSession::State m_exchange = ReaderSession::State::Closed;
    bool m_committed = false;
    bool m_finished = false;
    ReaderConfig m_desired;
    Settings m_verifiable;

    HidSession *m_hid = nullptr;
    CdcAtSession *m_cdc = nullptr;
    QSerialPort *m_port = nullptr;
    NodeLock m_lock;
    ReaderClaim m_claim;
    QTimer m_watchdog;
    QElapsedTimer m_clock;
    // Since when the serial port has been found held by another program.
    QElapsedTimer m_portHeld;
};
