// SPDX-License-Identifier: GPL-3.0-or-later

// A file is private from its creation on: the temporary is opened 0600 with O_EXCL, so no
// other user can open it in between, and it becomes the target by rename, so the target is
// never wider than 0600 nor half written.

#include "privatefile.h"
#include "regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t privateMode = S_IRUSR | S_IWUSR;
// Attempts at a free temporary name before giving up; a clash needs another writer racing us.
constexpr int temporaryNameAttempts = 16;

QString systemError(const QString &what, const QString &path, int error)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// ".name.XXXXXXXX" beside the target: hidden, and on the same file system so rename is atomic.
// A name too long for that (a file name has at most NAME_MAX bytes) gets ".vireo.XXXXXXXX".
QString temporaryName(const QFileInfo &target)
{
    const quint32 tag = QRandomGenerator::global()->generate();
    const QString tagText = QStringLiteral("%1").arg(tag, 8, 16, QLatin1Char('0'));
    constexpr int addedBytes = 10; // the leading dot, the dot before the tag and the tag
    const QString name = QFile::encodeName(target.fileName()).size() + addedBytes <= NAME_MAX ? target.fileName()
                                                                                              : QStringLiteral("vireo");
    return target.absolutePath() + QStringLiteral("/.%1.%2").arg(name, tagText);
}

// Makes the rename itself durable. Some file systems cannot sync a directory (EINVAL); the
// rename is still atomic there.
bool syncDirectory(const QString &directory, int *error)
{
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    *error = errno;
    ::close(fd);
    return synced;
}

// Empty when `path` may be replaced: nothing is there, or a regular file. A device, FIFO,
// socket or directory would be replaced by a file (as root, /dev/null by a file of keys), and a
// symbolic link by a file while its target stays as it was.
QString refusedTarget(const QString &path)
{
    const QString kind = notRegularFile(path);
    return kind.isEmpty() ? kind : QStringLiteral("%1 is %2, not a regular file; nothing written").arg(path, kind);
}

} // namespace

QString privateFileProblem(const QString &path)
{
    const QString refused = refusedTarget(path);
    if (!refused.isEmpty())
        return refused;
    const QString folder = QFileInfo(path).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return systemError(QStringLiteral("cannot create a file in"), folder, errno);
    return QString();
}

bool writePrivateFile(const QString &path, const QByteArray &data, QString *error)
{
    const QString refused = refusedTarget(path);
    if (!refused.isEmpty())
        return fail(error, refused);
    const QFileInfo target(path);
    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < temporaryNameAttempts && fd < 0; ++attempt) {
        temporary = temporaryName(target);
        fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privateMode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(error, systemError(QStringLiteral("cannot create a file in"), target.absolutePath(), errno));

    const QByteArray temporaryPath = QFile::encodeName(temporary);
    const auto abandon = [&](const QString &what) {
        const int cause = errno;
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporaryPath.constData());
        return fail(error, systemError(what, path, cause));
    };
    // The umask can only have narrowed the mode; make it exactly 0600 whatever it was.
    if (::fchmod(fd, privateMode) != 0)
        return abandon(QStringLiteral("cannot restrict the temporary file for"));
    if (!writeAllTo(fd, data))
        return abandon(QStringLiteral("cannot write"));
    if (::fsync(fd) != 0)
        return abandon(QStringLiteral("cannot sync"));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return abandon(QStringLiteral("cannot write"));
    // Looked at again: the path may have changed while the data went out.
    const QString refusedNow = refusedTarget(path);
    if (!refusedNow.isEmpty()) {
        ::unlink(temporaryPath.constData());
        return fail(error, refusedNow);
    }
    if (::rename(temporaryPath.constData(), QFile::encodeName(path).constData()) != 0)
        return abandon(QStringLiteral("cannot replace"));

    int cause = 0;
    if (!syncDirectory(target.absolutePath(), &cause))
        return fail(error, systemError(QStringLiteral("wrote the file but cannot sync its directory"),
                                       target.absolutePath(), cause));
    return true;
}

int filePermissions(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

bool writeAllTo(int fd, const QByteArray &data, const std::function<bool()> &waitForRoom)
{
    const char *next = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        if (waitForRoom && !waitForRoom())
            return false;
        // Once room was seen, a pipe takes this much at once: a blocking descriptor never blocks.
        const qint64 part = waitForRoom ? qMin<qint64>(left, PIPE_BUF) : left;
        const ssize_t written = ::write(fd, next, size_t(part));
        if (written < 0 && errno == EINTR)
            continue;
        // A descriptor handed over non-blocking (a pipe): wait for room.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room{fd, POLLOUT, 0};
            if (!waitForRoom && ::poll(&room, 1, -1) < 0 && errno != EINTR)
                return false;
            continue;
        }
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}
