// SPDX-License-Identifier: GPL-3.0-or-later
#include "profilefile.h"

#include "commandline.h"
#include "exitcodes.h"

#include <QFile>

// Loads a profile for a command: a file that cannot be opened or parsed gives one error message
// and the usage status.
int loadProfileFile(const QString &path, Profile *profile)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return ExitCode::Usage;
    }
    ProfileError error;
    if (!parseProfile(file.readAll(), profile, &error)) {
        printError(QStringLiteral("%1: %2").arg(path, error.text()));
        return ExitCode::Usage;
    }
    // Needs the parsed profile, so it follows parseProfile(); a warning does not stop the command.
    const QString warning = keyFileModeWarning(path, *profile);
    if (!warning.isEmpty())
        printWarning(QStringLiteral("%1: %2").arg(path, warning));
    return -1;
}
