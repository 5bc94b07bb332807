// SPDX-License-Identifier: GPL-3.0-or-later
#include "uncommittedrecord.h"

#include "ctllog.h"
#include "interrupt.h"
#include "privatefile.h"
#include "regularfile.h"
#include "statefolder.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A few readers at most are ever noted; a larger file is no record of ours.
constexpr qint64 maxRecordBytes = 1024 * 1024;

// Undoes serialise(). A line break inside a name is stored as %0A, so splitting at '\n' cannot cut
// a reader in two, and a line that appears twice ends up as one entry of the set.
QSet<QString> parse(const QByteArray &content)
{
    QSet<QString> readers;
    for (const QByteArray &line : content.split('\n')) {
        // The newline that ends the last line leaves an empty piece after it, which would
        // otherwise be noted as a reader with an empty name.
        if (!line.isEmpty())
            readers.insert(QUrl::fromPercentEncoding(line));
    }
    return readers;
}

// A claim's file name for any reader: percent-encoded, dots too (no "." or ".."), and within a
// file name's bounds (a long one by its digest).
QString claimName(const QString &reader)
{
    // Encoding may triple the length: 66 bytes that all need it give 198 and still fit, 67 give
    // 201 and go to the digest. The digest name has a fixed length, 7 + 64 characters.
    constexpr int maxEncodedName = 200;
    const QByteArray encoded = QUrl::toPercentEncoding(reader, QByteArray(), QByteArrayLiteral("."));
    if (encoded.size() <= maxEncodedName)
        return QString::fromLatin1(encoded);
    return QStringLiteral("sha256-") +
           QString::fromLatin1(QCryptographicHash::hash(reader.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A QSet has no fixed order, so the names are sorted: the same readers give the same bytes in each
// run.
QByteArray serialise(const QSet<QString> &readers)
{
    QStringList sorted(readers.begin(), readers.end());
    std::sort(sorted.begin(), sorted.end());
    QByteArray content;
    for (const QString &reader : qAsConst(sorted))
        content += QUrl::toPercentEncoding(reader) + '\n';
    return content;
}

// The exclusive lock of the record's directory, held while the record is read and replaced.
// Another run may hold it: waited for in short steps (flock itself cannot be given a time),
// within `waitMs` and until a signal comes.
class RecordLock
{
public:
    RecordLock(const QString &path, int waitMs)
    {
        constexpr int retryMs = 20;
        // The lock has a file of its own because the record is replaced on each change: a lock on
        // the old record would not keep out a run that opens the new one.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_why = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        // A negative wait is taken as 0, since QDeadlineTimer reads -1 as forever. With 0 the lock
        // is tried once and then given up.
        QDeadlineTimer deadline(qMax(0, waitMs));
        bool told = false;
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_why = QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            if (!std::exchange(told, true))
                qCDebug(vireoCtl).noquote() << "waiting for the lock" << path << "that another vireoctl holds";
            // The last step is cut to the time left: a wait of 50 ms goes in steps of about 20, 20
            // and 10.
            const int step = int(qMin<qint64>(retryMs, deadline.remainingTime()));
            const InterruptWatch::Wait waited = InterruptWatch::instance()->waitFor(-1, 0, step);
            if (waited == InterruptWatch::Wait::Interrupted) {
                m_why = QStringLiteral("interrupted while another vireoctl held it");
                break;
            }
            if (deadline.hasExpired()) {
                m_why = QStringLiteral("another vireoctl held it for %1 s").arg(waitMs / 1000.0);
                break;
            }
        }
        // A reason set above is the sign of failure. The descriptor is closed and reset so that
        // held() is false and the destructor does not close it again.
        if (!m_why.isEmpty()) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RecordLock()
    {
        // Closing the descriptor gives up the lock; the file stays for the next run.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool held() const { return m_fd >= 0; }
    const QString &why() const { return m_why; }

private:
    int m_fd = -1;
    QString m_why;
};

} // namespace

// Replaces whatever claim this object held, so a take that fails or finds the reader busy leaves
// it without the earlier one. `error` is written only for Failed.
ReaderClaim::Outcome ReaderClaim::take(const QString &recordPath, const QString &reader, QString *error)
{
    release();
    const QString state = QFileInfo(recordPath).path();
    const QString directory = state + QStringLiteral("/claims");
    // The state folder goes first: as a mere parent of claims it would be made by mkpath, without
    // the check of its owner and mode.
    if (!ensurePrivateFolder(state, error) || !ensurePrivateFolder(directory, error))
        return Outcome::Failed;
    const QString path = directory + QLatin1Char('/') + claimName(reader);
    // Made once, empty, never through a link, and locked through the descriptor that opened it:
    // the file locked is the file checked.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return Outcome::Failed;
    }
    struct stat info;
    // O_NONBLOCK lets the open return even for a named pipe that nobody writes to, so this check
    // can turn it away instead of the open hanging.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("%1 is not a regular file").arg(path);
        return Outcome::Failed;
    }
    QString why;
    switch (m_lock.adopt(fd, &why)) {
    case NodeLock::Locked:
        return Outcome::Taken;
    case NodeLock::Busy:
        return Outcome::Busy;
    case NodeLock::Unlockable:
        break;
    }
    *error = QStringLiteral("cannot lock %1: %2").arg(path, why);
    return Outcome::Failed;
}

QString UncommittedRecord::defaultPath()
{
    return stateBaseFolder() + QStringLiteral("/vireoctl/uncommitted");
}

bool UncommittedRecord::load(QString *error)
{
    // exists() follows links and is false for a dangling one too, so the path must also pass
    // notRegularFile() before the record counts as empty.
    if (!QFileInfo::exists(m_path) && notRegularFile(m_path).isEmpty()) {
        m_readers.clear();
        return true;
    }
    QByteArray content;
    if (!readRegularFile(m_path, maxRecordBytes, &content, error))
        return false;
    // Reached only after a full read: when reading fails, the set in memory stays as it was.
    m_readers = parse(content);
    return true;
}

bool UncommittedRecord::note(const QString &reader, int lockWaitMs, QString *error)
{
    return change(reader, true, lockWaitMs, error);
}

bool UncommittedRecord::drop(const QString &reader, int lockWaitMs, QString *error)
{
    return change(reader, false, lockWaitMs, error);
}

// The one path by which the file changes, for note() and drop() alike. The folder comes before the
// lock, whose file lies in it, and the lock is held until return, so reading, changing and
// replacing are one step to other runs.
bool UncommittedRecord::change(const QString &reader, bool noted, int lockWaitMs, QString *error)
{
    // Only its owner may see which readers are noted.
    if (!ensurePrivateFolder(QFileInfo(m_path).path(), error))
        return false;
    const RecordLock lock(m_path + QStringLiteral(".lock"), lockWaitMs);
    if (!lock.held()) {
        *error = QStringLiteral("cannot lock %1.lock: %2").arg(m_path, lock.why());
        return false;
    }
    // Without this fresh read, a run that loaded {A} before another noted B would write {A, C}
    // when noting C, and B would be lost.
    if (!load(error))
        return false;
    // Noting a reader already there, or dropping one that is not, leaves the file untouched.
    if (m_readers.contains(reader) == noted)
        return true;
    if (noted)
        m_readers.insert(reader);
    else
        m_readers.remove(reader);
    return writePrivateFile(m_path, serialise(m_readers), error);
}
