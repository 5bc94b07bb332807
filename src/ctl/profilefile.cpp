// SPDX-License-Identifier: GPL-3.0-or-later
#include "profilefile.h"

#include "commandline.h"
#include "exitcodes.h"
#include "regularfile.h"

int loadProfileFile(const QString &path, Profile *profile)
{
    QByteArray content;
    QString failure;
    if (!readRegularFile(path, maxProfileBytes, &content, &failure)) {
        printError(QStringLiteral("%1: %2").arg(path, failure));
        return ExitCode::Usage;
    }
    ProfileError error;
    if (!parseProfile(content, profile, &error)) {
        printError(QStringLiteral("%1: %2").arg(path, error.text()));
        return ExitCode::Usage;
    }
    const QString warning = keyFileModeWarning(path, *profile);
    if (!warning.isEmpty())
        printWarning(QStringLiteral("%1: %2").arg(path, warning));
    return -1;
}
