// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "capabilities.h"
#include "readerconfig.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QVersionNumber>

// A reader profile: a JSON file holding some or all of a reader's settings, written by
// `vireoctl read` or the window's Save Profile and applied to other readers. Messages here
// are plain English for the command line and logs; the window translates what it shows.

// Where a profile was saved from. Informational: never applied, never validated beyond
// being text.
struct ProfileSource
{
    QString serial;
    QString link; // "hid" or "cdc" when written by us
    QString firmware;
    QString savedBy;
    QString savedAt;

    bool isEmpty() const;
    bool operator==(const ProfileSource &other) const;
    bool operator!=(const ProfileSource &other) const { return !(*this == other); }
};

struct Profile
{
    QString description;
    ProfileSource source;
    ReaderConfig settings; // only the present settings are part of the profile

    // Keys are secrets: such a profile is stored 0600 and loading a wider one warns.
    bool hasKeys() const;
    bool operator==(const Profile &other) const;
    bool operator!=(const Profile &other) const { return !(*this == other); }
};

// The source block of a profile saved now, by both programs: where it was read (`serial` empty
// when the reader did not say) and by which program ("vireoctl 1.4.0").
ProfileSource profileSource(Link link, const QString &serial, const QString &firmwareText, const QString &program);

// Why a profile was not read: `path` is the JSON path of the offending member
// ("settings.scanning.intervall"), empty for the document as a whole.
struct ProfileError
{
    QString path;
    QString message;

    // "settings.gain: must be between 18 and 48, not 50"
    QString text() const;
};

// The settings that key material belongs to.
inline constexpr Settings::Int keySettingsMask =
    Settings::Int(Setting::ClassicKey) | Settings::Int(Setting::UltralightKey) | Settings::Int(Setting::PlusKey);

// No profile is larger: a bigger file is refused unread.
inline constexpr qint64 maxProfileBytes = 1024 * 1024;

// Reads a profile. On failure returns false, fills `error` (may be null) and leaves `out` alone.
bool parseProfile(const QByteArray &json, Profile *out, ProfileError *error);
// The profile as pretty JSON with a trailing newline, members in a fixed order, only the
// present settings; the keys only when `includeKeys`.
QByteArray serialiseProfile(const Profile &profile, bool includeKeys);

// Why a value in a profile cannot be given to a reader at all.
enum class RefusalReason {
    FormatLineTooLong,          // longer than the firmware's limit
    FormatLineOutsideLatin1,    // both links carry the line as Latin-1
    FormatLineControlCharacter, // a CR ends a CDC-AT command early, a NUL the HID line
    ScanIntervalZero,           // on the HID link two zero bytes are the query
};

struct Refusal
{
    Setting setting;
    RefusalReason reason;
    int limit = 0; // FormatLineTooLong: the firmware's longest line

    QString message() const;
};

// What applying a profile's settings to one reader does.
struct ProfilePlan
{
    Settings written;         // sent to the reader, write-only ones included
    Settings writeOnly;       // of `written`, those the link cannot read back
    Settings firmwareLacks;   // skipped: the firmware has no such setting
    Settings linkLacks;       // skipped: the link has no command for it
    QVector<Refusal> refused; // values the reader cannot take; a reader with any is not written

    // The profile's values of the written settings.
    ReaderConfig values;

    bool isRefused() const { return !refused.isEmpty(); }
    Settings skipped() const { return firmwareLacks | linkLacks; }
    // What a read-back can confirm.
    Settings verifiable() const { return written & ~writeOnly; }
    // The reader's configuration with only the written settings taken from the profile.
    ReaderConfig apply(const ReaderConfig &reader) const;
};

ProfilePlan planProfile(const ReaderConfig &profileSettings, const QVersionNumber &firmware, Link link);

// Empty unless `profile` holds keys and the file it was read from (at `path`, with the permission
// bits `mode` of the descriptor read, -1 when unknown) is readable by group or others or its
// mode is unknown; then a warning naming the file's mode, e.g. "0644".
QString keyFileModeWarning(const QString &path, int mode, const Profile &profile);
