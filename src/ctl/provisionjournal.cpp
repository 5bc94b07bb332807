// SPDX-License-Identifier: GPL-3.0-or-later
// The watch journal: appended with O_APPEND and synced per record, so a crash loses at most the
// record being written, and that half line is reported and skipped at the next load.

#include "provisionjournal.h"
#include "privatefile.h"
#include "profile.h"
#include "readertext.h"
#include "regularfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t journalMode = S_IRUSR | S_IWUSR;
// A record is a few hundred bytes; a longer line is no record and is not held in memory.
constexpr qint64 maxLineBytes = 64 * 1024;

// The members of a record, named once.
namespace Key {
constexpr char serial[] = "serial";
constexpr char link[] = "link";
constexpr char firmware[] = "firmware";
constexpr char result[] = "result";
constexpr char time[] = "time";
constexpr char profile[] = "profile";
constexpr char profileSha256[] = "profileSha256";
} // namespace Key

// The two results a record holds.
constexpr char okResult[] = "ok";
constexpr char failedResult[] = "failed";

// Reads errno when called, so it must run before any other call that could overwrite errno.
QString systemError(const QString &what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Returns false in every case, so a caller can report and leave in one statement; a null `error`
// just drops the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// True when the file is empty or ends with a newline; a half record left by a crash does not.
bool endsWithNewline(int fd)
{
    struct stat status;
    // A failed fstat counts as a clean end, so no extra newline is written. An empty file must not
    // get one either, or it would begin with a blank line.
    if (::fstat(fd, &status) != 0 || status.st_size == 0)
        return true;
    char last = 0;
    // For a file of 120 bytes this reads the byte at offset 119. A failed read gives false, and
    // the newline then added costs at most a blank line, which load() ignores.
    return ::pread(fd, &last, 1, status.st_size - 1) == 1 && last == '\n';
}

// Only ever clears `ok`, so several lookups can share one flag that is tested once at the end. A
// missing member is not a string either and clears it too.
QString stringMember(const QJsonObject &object, const char *key, bool *ok)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        *ok = false;
    return value.toString();
}

// openJournal's answer when there is no journal yet (and it was not to be created).
constexpr int missingJournal = -2;

// Opens the journal without following a link and without blocking, and accepts only a regular
// file of the user running the tool, made 0600 (it may have been created with a looser mode). A
// journal path someone else controls could otherwise make a root watch append to any file.
int openJournal(const QString &path, int flags, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          journalMode);
    if (fd < 0) {
        if (errno == ENOENT && !(flags & O_CREAT))
            return missingJournal;
        if (errno == ELOOP) {
            fail(error, QStringLiteral("the journal %1 is a symbolic link; name the file itself").arg(path));
            return -1;
        }
        fail(error, systemError(QStringLiteral("cannot open the journal"), path));
        return -1;
    }
    struct stat status;
    QString refused;
    if (::fstat(fd, &status) != 0)
        refused = systemError(QStringLiteral("cannot examine the journal"), path);
    else if (!S_ISREG(status.st_mode))
        refused = QStringLiteral("the journal %1 is not a regular file").arg(path);
    else if (status.st_uid != ::geteuid())
        refused = QStringLiteral("the journal %1 belongs to another user (uid %2)").arg(path).arg(status.st_uid);
    else if ((status.st_mode & 07777) != journalMode && ::fchmod(fd, journalMode) != 0)
        refused = systemError(QStringLiteral("cannot make the journal private (0600)"), path);
    if (!refused.isEmpty()) {
        ::close(fd);
        fail(error, refused);
        return -1;
    }
    return fd;
}

} // namespace

bool JournalRecord::operator==(const JournalRecord &other) const
{
    // QDateTime compares the instant, so equal times given in different zones match, while a
    // difference in milliseconds does not.
    return serial == other.serial && link == other.link && firmware == other.firmware && ok == other.ok &&
           time == other.time && profileName == other.profileName && profileDigest == other.profileDigest;
}

ProvisionJournal::ProvisionJournal(const QString &path) : m_path(path) {}

bool ProvisionJournal::load(QString *error)
{
    m_records.clear();
    m_done.clear();
    m_problems.clear();
    const int fd = openJournal(m_path, O_RDONLY, error);
    if (fd == missingJournal)
        return true;
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(error, QStringLiteral("cannot read the journal %1: %2").arg(m_path, file.errorString()));
    }
    int number = 0;
    while (!file.atEnd()) {
        // Read in bounded pieces: a line of any length costs no more memory than the bound.
        QByteArray line = file.readLine(maxLineBytes + 2);
        ++number;
        if (!line.endsWith('\n') && !file.atEnd()) {
            while (!file.atEnd() && !file.readLine(maxLineBytes + 2).endsWith('\n')) {
            }
            m_problems.append(QStringLiteral("%1:%2: longer than %3; line skipped")
                                  .arg(m_path)
                                  .arg(number)
                                  .arg(byteSizeText(maxLineBytes)));
            continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        JournalRecord record;
        QString why;
        if (!decode(line, &record, &why)) {
            m_problems.append(QStringLiteral("%1:%2: %3; line skipped").arg(m_path).arg(number).arg(why));
            continue;
        }
        // The file holds serial numbers in their escaped form already.
        remember(record, record.serial);
    }
    return true;
}

void ProvisionJournal::remember(const JournalRecord &record, const QString &storedSerial)
{
    m_records.append(record);
    // A reader without a serial cannot be recognised again: it is never skipped.
    if (record.ok && !record.serial.isEmpty())
        m_done.insert(storedSerial);
}

bool ProvisionJournal::contains(const QString &serial) const
{
    return !serial.isEmpty() && m_done.contains(ReaderText::printable(serial));
}

bool ProvisionJournal::append(const JournalRecord &record, QString *error)
{
    const int fd = openJournal(m_path, O_RDWR | O_APPEND | O_CREAT, error);
    if (fd < 0)
        return false;
    // A half line left by a crash stays a line of its own, so this record is read back whole (hence
    // O_RDWR: the last byte is looked at).
    const QByteArray line = (endsWithNewline(fd) ? QByteArray() : QByteArray("\n")) + encode(record) + '\n';
    const bool written = writeAllTo(fd, line) && ::fsync(fd) == 0;
    const QString failure = written ? QString() : systemError(QStringLiteral("cannot write the journal"), m_path);
    ::close(fd);
    if (!written)
        return fail(error, failure);
    remember(record, ReaderText::printable(record.serial));
    return true;
}

QString ProvisionJournal::profileDigest(const Profile &profile)
{
    // The `false` leaves the keys out, so two profiles that differ only in their keys get the same
    // digest. The result is 64 lower-case hex digits.
    return QString::fromLatin1(
        QCryptographicHash::hash(serialiseProfile(profile, false), QCryptographicHash::Sha256).toHex());
}

QByteArray ProvisionJournal::encode(const JournalRecord &record)
{
    QJsonObject object;
    // Escaped: a NUL would end the string in the file, and two readers would meet there.
    object.insert(QLatin1String(Key::serial), ReaderText::printable(record.serial));
    object.insert(QLatin1String(Key::link), linkName(record.link));
    object.insert(QLatin1String(Key::firmware), ReaderText::printable(record.firmware));
    object.insert(QLatin1String(Key::result), QLatin1String(record.ok ? okResult : failedResult));
    object.insert(QLatin1String(Key::time), record.time.toUTC().toString(Qt::ISODate));
    object.insert(QLatin1String(Key::profile), record.profileName);
    object.insert(QLatin1String(Key::profileSha256), record.profileDigest);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool ProvisionJournal::decode(const QByteArray &line, JournalRecord *record, QString *why)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *why = QStringLiteral("not JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!document.isObject()) {
        *why = QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject object = document.object();
    bool ok = true;
    // Filled in a local and copied out at the end, so `record` is untouched when decoding fails.
    JournalRecord read;
    read.serial = stringMember(object, Key::serial, &ok);
    const QString link = stringMember(object, Key::link, &ok);
    const QString result = stringMember(object, Key::result, &ok);
    const QString time = stringMember(object, Key::time, &ok);
    if (!ok) {
        *why = QStringLiteral("\"%1\", \"%2\", \"%3\" and \"%4\" must be strings")
                   .arg(QLatin1String(Key::serial), QLatin1String(Key::link), QLatin1String(Key::result),
                        QLatin1String(Key::time));
        return false;
    }
    if (!linkFromName(link, &read.link)) {
        *why = QStringLiteral("unknown link \"%1\"").arg(link);
        return false;
    }
    if (result != QLatin1String(okResult) && result != QLatin1String(failedResult)) {
        *why = QStringLiteral("unknown result \"%1\"").arg(result);
        return false;
    }
    read.ok = result == QLatin1String(okResult);
    read.time = QDateTime::fromString(time, Qt::ISODate);
    if (!read.time.isValid()) {
        *why = QStringLiteral("\"%1\" is no date and time: \"%2\"").arg(QLatin1String(Key::time), time);
        return false;
    }
    // A time with an offset is brought to UTC: 14:00:00+02:00 becomes 12:00:00Z. Qt takes one
    // without a zone as local time, so its result depends on the machine.
    read.time = read.time.toUTC();
    // Informational members: a record without them still says which reader was done.
    read.firmware = object.value(QLatin1String(Key::firmware)).toString();
    // A missing member or one of another type reads as an empty string here and is not an error.
    read.profileName = object.value(QLatin1String(Key::profile)).toString();
    read.profileDigest = object.value(QLatin1String(Key::profileSha256)).toString();
    *record = read;
    return true;
}
