// SPDX-License-Identifier: GPL-3.0-or-later
#include "regularfile.h"

#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("a special file");
}

// Returns false so that a caller can set the reason and leave in one statement; a null `error`
// drops the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString notRegularFile(const QString &path)
{
    struct stat status;
    // lstat looks at a link itself, not at its target, which is why a link is reported here while
    // readRegularFile() follows it. Any failure of lstat gives the empty answer too, so empty does
    // not prove that the path can be read.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return QString();
    return kindOf(status.st_mode);
}

bool readRegularFile(const QString &path, qint64 maxBytes, QByteArray *data, QString *error, int *mode)
{
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, QString::fromLocal8Bit(std::strerror(errno)));
    // Closes the descriptor on every return below. The error text of a return is built before the
    // guard runs, so close() cannot change the errno it reads.
    const auto closeIt = qScopeGuard([fd] { ::close(fd); });
    struct stat status;
    // Asks the open descriptor, not the path: type, size and mode are those of the file being read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &status) != 0)
        return fail(error, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(status.st_mode))
        return fail(error, QStringLiteral("%1, not a regular file; nothing read").arg(kindOf(status.st_mode)));
    const QString tooLarge = QStringLiteral("larger than %1; nothing read").arg(byteSizeText(maxBytes));
    // Refuses a large file before reading any of it; a size of exactly maxBytes passes.
    if (status.st_size > maxBytes)
        return fail(error, tooLarge);
    // Read to the end, not to the size seen: the file may grow meanwhile, and one byte more than
    // allowed tells.
    QByteArray content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal came before any data was read; the read is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(error, QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        content.append(buffer, int(n));
        // Checked after each piece, so at most one buffer more than maxBytes is ever held. `data`
        // is set only after the loop and keeps its old content on failure.
        if (content.size() > maxBytes)
            return fail(error, tooLarge);
    }
    *data = content;
    // The mask drops the file type bits and keeps the permission, set-ID and sticky bits.
    if (mode)
        *mode = int(status.st_mode & 07777);
    return true;
}

QString byteSizeText(qint64 bytes)
{
    constexpr qint64 kib = 1024;
    // A unit is used only when it divides evenly, so no size is rounded: 1572864 is 1.5 MiB and
    // comes out as "1536 KiB", while 1500 stays "1500 bytes".
    if (bytes >= kib * kib && bytes % (kib * kib) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (kib * kib));
    if (bytes >= kib && bytes % kib == 0)
        return QStringLiteral("%1 KiB").arg(bytes / kib);
    return QStringLiteral("%1 bytes").arg(bytes);
}
