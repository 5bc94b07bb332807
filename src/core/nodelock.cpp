// SPDX-License-Identifier: GPL-3.0-or-later
#include "nodelock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Holds an exclusive flock on a device node or regular file through one descriptor, m_fd, which is
// -1 while nothing is held. acquire() checks and opens the path, then hands the descriptor to
// adopt(), which does the locking; release() closes it. Both release first, so one object holds at
// most one lock and a failed attempt has already given up the old one.
NodeLock::Outcome NodeLock::acquire(const QString &node, QString *why)
{
    release();
    const QByteArray path = QFile::encodeName(node);
    struct stat info;
    if (::stat(path.constData(), &info) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return Unlockable;
    }
    if (!S_ISCHR(info.st_mode) && !S_ISREG(info.st_mode)) {
        *why = QStringLiteral("not a device node");
        return Unlockable;
    }
    // Read-only and non-blocking: the lock needs a descriptor, not a conversation.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return Unlockable;
    }
    return adopt(fd, why);
}

NodeLock::Outcome NodeLock::adopt(int fd, QString *why)
{
    release();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close(), which may change errno.
        const int error = errno;
        ::close(fd);
        *why = error == EWOULDBLOCK ? QStringLiteral("another program holds its lock")
                                    : QString::fromLocal8Bit(std::strerror(error));
        return error == EWOULDBLOCK ? Busy : Unlockable;
    }
    m_fd = fd;
    return Locked;
}

void NodeLock::release()
{
    if (m_fd < 0)
        return;
    // Closing the last descriptor drops the lock.
    ::close(m_fd);
    // Makes a second release(), such as the destructor's, do nothing.
    m_fd = -1;
}
