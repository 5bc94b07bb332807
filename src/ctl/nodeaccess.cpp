// SPDX-License-Identifier: GPL-3.0-or-later
#include "nodeaccess.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

QString permissionHint(const QString &node)
{
    const QByteArray path = QFile::encodeName(node);
    if (::access(path.constData(), R_OK | W_OK) == 0 || errno != EACCES)
        return QString();
    return QStringLiteral("You have no permission to open %1. Install the udev rule 70-vireo.rules (see README) "
                          "and plug the reader in again.")
        .arg(node);
}
