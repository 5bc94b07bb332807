// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "capabilities.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct Profile;

// One reader's provisioning, as `watch` remembers it. No key material: the profile is named by
// its file name and a digest of its key-free form.
struct JournalRecord
{
    QString serial;
    Link link = Link::Hid;
    QString firmware;
    bool ok = false;
    QDateTime time; // UTC, whole seconds
    QString profileName;
    QString profileDigest;

    bool operator==(const JournalRecord &other) const;
};

// The journal of `vireoctl watch`: JSON Lines, one object per provisioned reader, kept across
// runs so that a reader plugged in again is not provisioned twice. Reader text (serial number,
// firmware) is stored escaped, so a control character or a NUL cannot cut or forge a record.
// Only appended to, each record synced before the next reader is reported; the file is 0600.
class ProvisionJournal
{
public:
    explicit ProvisionJournal(const QString &path);

    QString path() const { return m_path; }

    // Reads the records there are; a missing file is an empty journal. A damaged line is skipped
    // and noted in problems(); false, with `error` (may be null) set, only when the file exists
    // and cannot be read.
    bool load(QString *error);
    // "<file>:<line>: <what is wrong>; line skipped", one per damaged line of the last load().
    QStringList problems() const { return m_problems; }

    // The records loaded and appended, oldest first.
    QList<JournalRecord> records() const { return m_records; }
    // True when a reader with this serial number was provisioned successfully. Never for the
    // empty serial: readers without one cannot be told apart.
    bool contains(const QString &serial) const;

    // Appends `record` as one line, synced to disk; false with `error` (may be null) set on failure.
    bool append(const JournalRecord &record, QString *error);

    // The profile's digest as the journal records it: SHA-256 of the profile without its keys,
    // so that the journal cannot be used to try out a key.
    static QString profileDigest(const Profile &profile);

    // One record as a line of the journal (without the newline), and back; false for a line that
    // is no record, with the reason in `why`.
    static QByteArray encode(const JournalRecord &record);
    static bool decode(const QByteArray &line, JournalRecord *record, QString *why);

private:
    // `storedSerial`: the serial number as the file holds it, escaped (ReaderText::printable).
    void remember(const JournalRecord &record, const QString &storedSerial);

    QString m_path;
    QList<JournalRecord> m_records;
    QSet<QString> m_done;
    QStringList m_problems;
};
