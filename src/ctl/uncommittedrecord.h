// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "nodelock.h"

#include <QSet>
#include <QString>

// The readers whose last write may have left working settings without a verified commit. A
// reader answers queries from its working settings and nothing tells what it has committed: such
// a reader would read back as already right and lose its settings at the next power cycle. Each
// is noted here before its first set command and dropped once a commit is verified; the next
// write of a noted reader is a full one, and check reports it as differing.
//
// One reader per line (its serial number, or its link and node when it has none), percent
// encoded; the file is 0600, replaced atomically, and changed under an exclusive lock on a file
// beside it, so that two runs at once keep both their notes. It never holds a setting.
class UncommittedRecord
{
public:
    // vireoctl/uncommitted in the state folder: $XDG_STATE_HOME when set (for root only when it
    // is root's alone: statefolder.h); otherwise /var/lib for root and ~/.local/state for a user.
    static QString defaultPath();

    explicit UncommittedRecord(const QString &path = defaultPath()) : m_path(path) {}

    const QString &path() const { return m_path; }
    // Reads the file; a missing one notes nothing. False with the reason when it cannot be read.
    bool load(QString *error);
    bool contains(const QString &reader) const { return m_readers.contains(reader); }
    // Notes or drops one reader, read again under the lock first; false with the reason. Another
    // run holding the lock is waited for at most `lockWaitMs`, and no longer once a signal came.
    bool note(const QString &reader, int lockWaitMs, QString *error);
    bool drop(const QString &reader, int lockWaitMs, QString *error);

private:
    bool change(const QString &reader, bool noted, int lockWaitMs, QString *error);

    QString m_path;
    QSet<QString> m_readers;
};

// Held while a job writes a reader, beside the record: a second job for the same reader (through
// its other node, or in another run started at the same moment) waits for it, then finds the
// reader written. The readers' own lock, on a file per reader; it ends with the process.
class ReaderClaim
{
public:
    enum class Outcome { Taken, Busy, Failed };
    // `recordPath`: the record's file, whose folder holds the claims.
    Outcome take(const QString &recordPath, const QString &reader, QString *error);
    void release() { m_lock.release(); }
    bool held() const { return m_lock.held(); }

private:
    NodeLock m_lock;
};
