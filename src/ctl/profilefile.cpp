// SPDX-License-Identifier: GPL-3.0-or-later
#include "profilefile.h"

#include "commandline.h"
#include "exitcodes.h"
#include "regularfile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Builds one profile from the paths a command was given. Each source is read up to a size limit,
// parsed and, if it is a file, checked for its access mode before it is laid over the earlier
// ones. The first failure prints its message and ends the loading, and the caller's profile is
// assigned only after all sources have passed, so until then it keeps its old content.
const QString standardInput = QStringLiteral("-");

bool readStandardInput(QByteArray *content, QString *failure)
{
    QFile input;
    // Opened on the existing handle without asking Qt to close it, so stdin stays open when this
    // object goes away.
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        *failure = input.errorString();
        return false;
    }
    // One byte more than a profile may hold tells a larger input from one of the limit.
    *content = input.read(maxProfileBytes + 1);
    if (content->size() > maxProfileBytes) {
        *failure = QStringLiteral("larger than %1").arg(byteSizeText(maxProfileBytes));
        return false;
    }
    return true;
}

int loadOne(const QString &path, Profile *profile)
{
    const bool fromInput = path == standardInput;
    const QString shown = fromInput ? QStringLiteral("standard input") : path;
    QByteArray content;
    QString failure;
    int mode = -1;
    if (!(fromInput ? readStandardInput(&content, &failure)
                    : readRegularFile(path, maxProfileBytes, &content, &failure, &mode))) {
        printError(QStringLiteral("%1: %2").arg(shown, failure));
        return ExitCode::Usage;
    }
    ProfileError error;
    if (!parseProfile(content, profile, &error)) {
        printError(QStringLiteral("%1: %2").arg(shown, error.text()));
        return ExitCode::Usage;
    }
    // Keys readable by others are no longer secret: nothing is written from such a file.
    const QString exposed = fromInput ? QString() : keyFileModeWarning(path, mode, *profile);
    // Comes after parsing because the check needs the parsed profile as well as the file's mode.
    if (!exposed.isEmpty()) {
        printError(QStringLiteral("%1; refused").arg(exposed));
        return ExitCode::Usage;
    }
    return -1;
}

} // namespace

int loadProfileFiles(const QStringList &paths, Profile *profile)
{
    // Checked before anything is read: the first "-" consumes the stream, so a second one could
    // not get the same profile again.
    if (paths.count(standardInput) > 1) {
        printError(QStringLiteral("standard input (-) can be given once"));
        return ExitCode::Usage;
    }
    Profile combined;
    for (const QString &path : paths) {
        Profile one;
        const int loaded = loadOne(path, &one);
        if (loaded >= 0)
            return loaded;
        combined.settings = combined.settings.overlaid(one.settings);
        // An empty text does not replace an earlier one: if only the first of two files has a
        // description, the result keeps it.
        if (!one.description.isEmpty())
            combined.description = one.description;
        if (!one.source.isEmpty())
            combined.source = one.source;
    }
    *profile = combined;
    return -1;
}

QString profilesName(const QStringList &paths)
{
    QStringList names;
    // Directories are dropped: /etc/a.json followed by - gives "a.json+(standard input)".
    for (const QString &path : paths)
        names.append(path == standardInput ? QStringLiteral("(standard input)") : QFileInfo(path).fileName());
    return names.join(QLatin1Char('+'));
}
