// SPDX-License-Identifier: GPL-3.0-or-later
#include "statefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t privateFolderMode = S_IRWXU;

QString systemError(const QString &what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// True when `path` and each folder above it is a real folder of root's that nobody else may
// change (a sticky folder lets others add entries but not replace root's). Missing levels count
// as root's when nobody else may add to the last one there.
bool rootAloneControls(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(clean))
        return false;
    QStringList levels{QStringLiteral("/")};
    QString prefix;
    for (const QString &part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + part;
        levels.append(prefix);
    }
    bool othersMayAdd = false;
    for (const QString &level : qAsConst(levels)) {
        struct stat info;
        if (::lstat(QFile::encodeName(level).constData(), &info) != 0)
            // What is missing root makes itself, unless someone else could make it first.
            return errno == ENOENT && !othersMayAdd;
        if (!S_ISDIR(info.st_mode) || info.st_uid != 0)
            return false;
        othersMayAdd = info.st_mode & (S_IWGRP | S_IWOTH);
        if (othersMayAdd && !(info.st_mode & S_ISVTX))
            return false;
    }
    return true;
}

} // namespace

QString stateBaseFolder(QString *ignored)
{
    const QString state = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    if (QDir::isAbsolutePath(state)) {
        if (::geteuid() != 0 || rootAloneControls(state))
            return state;
        if (ignored)
            *ignored = state;
    }
    if (::geteuid() == 0)
        return QStringLiteral("/var/lib");
    return QDir::home().filePath(QStringLiteral(".local/state"));
}

bool ensurePrivateFolder(const QString &path, QString *error)
{
    const QString parent = QFileInfo(path).path();
    if (!QDir().mkpath(parent)) {
        *error = QStringLiteral("cannot make the folder %1").arg(parent);
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), privateFolderMode) != 0 && errno != EEXIST) {
        *error = systemError(QStringLiteral("cannot make the folder"), path);
        return false;
    }
    // Checked and narrowed through one descriptor, opened without following a link: what is
    // checked is what gets used.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ELOOP || errno == ENOTDIR
                     ? QStringLiteral("%1 is a link or no folder; refusing to keep state there").arg(path)
                     : systemError(QStringLiteral("cannot open the folder"), path);
        return false;
    }
    struct stat info;
    bool kept = ::fstat(fd, &info) == 0;
    if (!kept) {
        *error = systemError(QStringLiteral("cannot examine the folder"), path);
    } else if (info.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1 belongs to another user (uid %2); refusing to keep state there")
                     .arg(path)
                     .arg(info.st_uid);
        kept = false;
    } else if ((info.st_mode & 07777) != privateFolderMode && ::fchmod(fd, privateFolderMode) != 0) {
        *error = systemError(QStringLiteral("cannot make private the folder"), path);
        kept = false;
    }
    ::close(fd);
    return kept;
}
