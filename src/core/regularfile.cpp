// SPDX-License-Identifier: GPL-3.0-or-later
#include "regularfile.h"

#include <QFile>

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
    return QStringLiteral("not a regular file");
}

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
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return QString();
    return kindOf(status.st_mode);
}

bool readRegularFile(const QString &path, qint64 maxBytes, QByteArray *data, QString *error)
{
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        const int cause = errno;
        ::close(fd);
        return fail(error, QString::fromLocal8Bit(std::strerror(cause)));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(error, QStringLiteral("%1, not a regular file; nothing read").arg(kindOf(status.st_mode)));
    }
    const QString tooLarge = QStringLiteral("larger than %1; nothing read").arg(byteSizeText(maxBytes));
    if (status.st_size > maxBytes) {
        ::close(fd);
        return fail(error, tooLarge);
    }
    // The file may grow meanwhile: one byte more than allowed tells.
    QByteArray content(int(maxBytes + 1), Qt::Uninitialized);
    qint64 have = 0;
    while (have < content.size()) {
        const ssize_t n = ::read(fd, content.data() + have, size_t(content.size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int cause = errno;
            ::close(fd);
            return fail(error, QString::fromLocal8Bit(std::strerror(cause)));
        }
        if (n == 0)
            break;
        have += n;
    }
    ::close(fd);
    if (have > maxBytes)
        return fail(error, tooLarge);
    content.resize(int(have));
    *data = content;
    return true;
}

QString byteSizeText(qint64 bytes)
{
    constexpr qint64 kib = 1024;
    if (bytes >= kib * kib && bytes % (kib * kib) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (kib * kib));
    if (bytes >= kib && bytes % kib == 0)
        return QStringLiteral("%1 KiB").arg(bytes / kib);
    return QStringLiteral("%1 bytes").arg(bytes);
}
