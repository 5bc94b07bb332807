// SPDX-License-Identifier: GPL-3.0-or-later
#include "nodeaccess.h"

#include "readeropen.h"

QString permissionHint(const QString &node)
{
    if (!ReaderOpen::permissionDenied(node))
        return QString();
    return QStringLiteral("You have no permission to open %1. Install the udev rule 70-vireo.rules (see README) "
                          "and plug the reader in again.")
        .arg(node);
}
