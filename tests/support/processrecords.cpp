// SPDX-License-Identifier: GPL-3.0-or-later

#include "processrecords.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

// Sets up the environment of a probed run and turns the log files it leaves into lists of lines.
// probedEnvironment() chooses the names actions.log and boxes.log; statusRecords() and
// boxRecords() open the same names, so both sides have to change together and be given the same
// dir.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QProcessEnvironment probedEnvironment(const QString &dir, const QStringList &preloads, const QString &actionProbe,
                                      const QString &boxProbe, const QString &steps)
{
    QDir(dir).mkpath(QStringLiteral("config"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), (preloads + QStringList{actionProbe, boxProbe}).join(QLatin1Char(':')));
    env.insert(QStringLiteral("VIREO_ACTIONPROBE_FILE"), QDir(dir).filePath(QStringLiteral("actions.log")));
    env.insert(QStringLiteral("VIREO_ACTIONPROBE_STEPS"), steps);
    env.insert(QStringLiteral("VIREO_BOXPROBE_FILE"), QDir(dir).filePath(QStringLiteral("boxes.log")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(dir).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

QStringList statusRecords(const QString &dir)
{
    // Drops the action probe's other kinds of line, such as "do". The tab in the pattern makes it
    // match the whole first field.
    return fileLines(QDir(dir).filePath(QStringLiteral("actions.log"))).filter(QRegularExpression("^status\t"));
}

QStringList boxRecords(const QString &dir)
{
    return fileLines(QDir(dir).filePath(QStringLiteral("boxes.log")));
}

bool readThenWritten(const QStringList &statusRecords, const QString &firmware)
{
    const int connected = statusRecords.indexOf("status\tConnected to Vireo v" + firmware);
    const int read = statusRecords.indexOf(QStringLiteral("status\tConfig read"));
    const int written = statusRecords.indexOf(QStringLiteral("status\tConfiguration has been written"));
    // indexOf() gives the first exact match or -1. Positions 0, 3 and 5 pass; a missing read gives
    // -1, which is not above connected, so the chain fails.
    return connected >= 0 && read > connected && written > read;
}
