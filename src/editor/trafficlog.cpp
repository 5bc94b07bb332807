// SPDX-License-Identifier: GPL-3.0-or-later
#include "trafficlog.h"

#include "readertext.h"

#include <QDateTime>
#include <QHash>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <cstdio>

namespace {

constexpr char capturedPrefix[] = "vireo.";
constexpr int lastLevel = QtInfoMsg; // QtMsgType runs Debug, Warning, Critical, Fatal, Info

TrafficLog *theLog = nullptr;
QLoggingCategory::CategoryFilter previousFilter = nullptr;
QtMessageHandler previousHandler = nullptr;

// Per captured category, the levels the user's rules enable: what standard error may show.
QMutex rulesMutex;
QHash<QByteArray, quint8> shownLevels;

bool isCaptured(const char *category)
{
    return category && qstrncmp(category, capturedPrefix, sizeof capturedPrefix - 1) == 0;
}

// Called by Qt for every category, at its creation and whenever the rules change.
void captureFilter(QLoggingCategory *category)
{
    if (previousFilter)
        previousFilter(category);
    if (!isCaptured(category->categoryName()))
        return;
    quint8 shown = 0;
    for (int level = 0; level <= lastLevel; ++level) {
        if (category->isEnabled(QtMsgType(level)))
            shown |= quint8(1u << level);
    }
    {
        QMutexLocker lock(&rulesMutex);
        shownLevels.insert(QByteArray(category->categoryName()), shown);
    }
    category->setEnabled(QtDebugMsg, true);
    category->setEnabled(QtInfoMsg, true);
}

bool shownByRules(const char *category, QtMsgType type)
{
    QMutexLocker lock(&rulesMutex);
    return shownLevels.value(QByteArray(category)) & (1u << type);
}

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &rawMessage)
{
    // Reader text never reaches the saved log or a terminal raw.
    const QString message = ReaderText::printable(rawMessage);
    if (isCaptured(context.category)) {
        // Formatted by hand: a time format goes through the locale, which a start does not otherwise need.
        const QTime now = QTime::currentTime();
        theLog->append(QString::asprintf("%02d:%02d:%02d.%03d ", now.hour(), now.minute(), now.second(), now.msec()) +
                       QLatin1String(context.category) + QLatin1String(": ") + message);
        if (!shownByRules(context.category, type))
            return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

TrafficLog *TrafficLog::install()
{
    if (theLog)
        return theLog;
    theLog = new TrafficLog;
    // The handler first: the filter enables the categories, and nothing may reach standard error unchecked.
    previousHandler = qInstallMessageHandler(captureHandler);
    previousFilter = QLoggingCategory::installFilter(captureFilter);
    return theLog;
}

TrafficLog *TrafficLog::instance()
{
    return theLog;
}

QStringList TrafficLog::lines() const
{
    QMutexLocker lock(&mutex);
    return kept;
}

int TrafficLog::dropped() const
{
    QMutexLocker lock(&mutex);
    return droppedLines;
}

QByteArray TrafficLog::text(const QString &program) const
{
    QMutexLocker lock(&mutex);
    QString all = QStringLiteral("# %1 traffic log, saved %2\n")
                      .arg(program, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (droppedLines > 0)
        all += QStringLiteral("# %1 earlier lines dropped\n").arg(droppedLines);
    for (const QString &line : kept)
        all += line + QLatin1Char('\n');
    return all.toUtf8();
}

void TrafficLog::setCapacity(int lines)
{
    QMutexLocker lock(&mutex);
    capacity = qMax(1, lines);
    while (kept.size() > capacity) {
        kept.removeFirst();
        ++droppedLines;
    }
}

void TrafficLog::clear()
{
    QMutexLocker lock(&mutex);
    kept.clear();
    droppedLines = 0;
}

void TrafficLog::append(const QString &line)
{
    QMutexLocker lock(&mutex);
    if (kept.size() >= capacity) {
        kept.removeFirst();
        ++droppedLines;
    }
    kept.append(line.size() > maxLineLength ? line.left(maxLineLength) : line);
}
